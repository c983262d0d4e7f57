// The release of the engine's statements and result sets that the
// application no longer reaches and never closed. java.sql owns each peer
// it hands out (Statement.own, ResultSet.own): from then on the peer's
// handle is let go exactly once, by the close that java.sql makes, or else
// by the cleaner once the peer object is unreachable. Either way the same
// static native (destroyN) closes the engine's peer and lets it go, inside
// the engine's native-call guard; the cleaning action holds the handle
// alone, never the object, and runs on the cleaner's own thread.
//
// What keeps a peer object reachable keeps the engine's peer: a native
// running on it holds the object (so no release comes in the middle of a
// run), a result set holds its statement, a result set's metadata holds
// its result set. A handle the engine let go of first (the connection's
// close lets go of its statements and their result sets) names no peer any
// more: its release finds nothing to do.
package com.loma.sql;

import java.lang.ref.Cleaner;

final class PeerRelease implements Runnable {
    /** The process's cleaner: one daemon thread, started by the first peer owned. */
    private static final class Holder {
        static final Cleaner CLEANER = Cleaner.create(task -> {
            Thread thread = new Thread(task, "lomasql peer release");
            // The thread outlives the caller that started it: it must not
            // keep that caller's class loader from being unloaded.
            thread.setContextClassLoader(null);
            return thread;
        });
    }

    private final int handle;
    private final boolean statement;  // a statement's peer, else a result set's

    private PeerRelease(int handle, boolean statement) {
        this.handle = handle;
        this.statement = statement;
    }

    /** Releases the statement peer of handle once peer is unreachable, or when the answer is cleaned. */
    static Cleaner.Cleanable ofStatement(Object peer, int handle) {
        return Holder.CLEANER.register(peer, new PeerRelease(handle, true));
    }

    /** The same for a result set's peer. */
    static Cleaner.Cleanable ofResultSet(Object peer, int handle) {
        return Holder.CLEANER.register(peer, new PeerRelease(handle, false));
    }

    @Override
    public void run() {
        if (statement) {
            Statement.destroyN(handle);
        } else {
            ResultSet.destroyN(handle);
        }
    }
}
