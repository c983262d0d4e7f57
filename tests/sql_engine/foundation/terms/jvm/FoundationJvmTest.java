// The engine foundation from a real JVM: SQLException chains with their
// SQLSTATEs, peer handles, the Driver callbacks, and a compaction that waits
// for a native call running on another thread. Exits non-zero on failure.
import com.loma.sql.Driver;
import java.sql.SQLException;
import java.util.concurrent.CountDownLatch;

public class FoundationJvmTest {
    static {
        System.loadLibrary("lomasql_foundation_probe");
    }

    static native void throwChain() throws SQLException;
    static native void throwFixed(int which) throws SQLException;
    static native int newPeer();
    static native boolean peerExists(int handle);
    static native void destroy(int handle);
    static native int callDriver(int which, int key, int mode);
    static native void enterAndCall();
    static native void makeGarbage(int blocks);
    static native void gc();
    static native int bytesFree();
    static native int activeCount();

    private static int failures;

    static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.err.println("FAILED: " + what);
        }
    }

    static void checkEq(Object expected, Object actual, String what) {
        check(expected == null ? actual == null : expected.equals(actual),
              what + ": expected <" + expected + "> got <" + actual + ">");
    }

    static void exceptionChain() {
        try {
            throwChain();
            check(false, "throwChain threw nothing");
        } catch (SQLException first) {
            checkEq("first D [-143] at line 2 col 5", first.getMessage(), "1st reason");
            checkEq("52003", first.getSQLState(), "1st state");
            checkEq(-143, first.getErrorCode(), "1st code");
            SQLException second = first.getNextException();
            check(second != null, "2nd exists");
            if (second == null) return;
            checkEq("second [805]", second.getMessage(), "2nd reason");
            checkEq("HY009", second.getSQLState(), "2nd state");
            SQLException third = second.getNextException();
            check(third != null, "3rd exists");
            if (third == null) return;
            checkEq("deadlock M\u00fcller [807]", third.getMessage(), "3rd reason in UTF-16");
            checkEq("40001", third.getSQLState(), "3rd state");
            checkEq(807, third.getErrorCode(), "3rd code");
            // The subclass follows the SQLSTATE's class, along the chain too.
            checkEq("SQLException SQLException SQLTransactionRollbackException",
                    first.getClass().getSimpleName() + " " + second.getClass().getSimpleName() + " "
                        + third.getClass().getSimpleName(), "classes of the chain");
            checkEq(null, third.getNextException(), "end of chain");
        }
        String[][] fixed = {
            {"invalid object [888]", "HY000", "888", "SQLException"},
            {"not implemented [-134]", "0A000", "-134", "SQLFeatureNotSupportedException"},
            {"invalid argument [805]", "HY009", "805", "SQLException"},
        };
        for (int i = 0; i < fixed.length; i++) {
            try {
                throwFixed(i);
                check(false, "throwFixed " + i);
            } catch (SQLException e) {
                checkEq(fixed[i][0], e.getMessage(), "fixed reason " + i);
                checkEq(fixed[i][1], e.getSQLState(), "fixed state " + i);
                checkEq(Integer.parseInt(fixed[i][2]), e.getErrorCode(), "fixed code " + i);
                checkEq(fixed[i][3], e.getClass().getSimpleName(), "fixed class " + i);
            }
        }
    }

    static void handles() {
        int a = newPeer();
        int b = newPeer();
        checkEq(1, a, "first handle");
        checkEq(2, b, "second handle");
        check(peerExists(a) && peerExists(b), "peers found");
        destroy(a);
        check(!peerExists(a), "released handle is gone");
        check(!peerExists(0), "handle 0");
        int c = newPeer();
        checkEq(3, c, "a released handle is not given again");
        destroy(b);
        destroy(c);
        destroy(c);  // unknown now: nothing
    }

    static void callbacks() throws Exception {
        checkEq(1, callDriver(1, 7, 1), "resetAndPostEvent reaches Java");
        checkEq(1L, Driver.postCount(7), "post counted");
        checkEq(0, callDriver(1, 7, 0), "no registered environment");
        checkEq(1L, Driver.postCount(7), "no Java call without environment");
        checkEq(0, callDriver(1, 7, 2), "exception pending");
        checkEq(1L, Driver.postCount(7), "no Java call with exception pending");
        checkEq(1, callDriver(2, 7, 1), "destroyEvent");
        check(!Driver.hasEvent(7), "event destroyed");

        checkEq(1, callDriver(0, 9, 1), "first wait returns");
        // A wait lasts until the post, also on a thread whose interrupt status
        // is set (that one returned at once, and a lock's waiter spun), which
        // keeps the status.
        for (boolean interrupted : new boolean[] {false, true}) {
            String what = interrupted ? "an interrupted thread's waitEvent" : "waitEvent";
            Thread poster = new Thread(() -> {
                try {
                    Thread.sleep(100);
                } catch (InterruptedException e) {
                    return;
                }
                Driver.resetAndPostEvent(9);
            });
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
            long start = System.nanoTime();
            poster.start();
            checkEq(1, callDriver(0, 9, 1), what + ": wait until posted");
            long waited = (System.nanoTime() - start) / 1_000_000;
            checkEq(interrupted, Thread.interrupted(), what + ": the interrupt status as it was");
            check(waited >= 80, what + " blocked until the post (" + waited + " ms)");
            poster.join();
        }
    }

    static CountDownLatch inside = new CountDownLatch(1);
    static CountDownLatch release = new CountDownLatch(1);

    static void insideNative() {
        inside.countDown();
        try {
            release.await();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    static void compactionWaits() throws Exception {
        Thread caller = new Thread(FoundationJvmTest::enterAndCall);
        caller.start();
        inside.await();
        checkEq(1, activeCount(), "one call active");
        makeGarbage(100);
        int free = bytesFree();
        check(free > 0, "free blocks exist");
        gc();
        checkEq(free, bytesFree(), "no compaction while a call runs");
        release.countDown();
        caller.join();
        checkEq(0, bytesFree(), "compacted when the call left");
    }

    public static void main(String[] args) throws Exception {
        handles();
        exceptionChain();
        callbacks();
        compactionWaits();
        if (failures != 0) {
            System.err.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("FoundationJvmTest passed");
    }
}
