// Runs through java.sql that wait: for their connection's turn (another
// thread's run of the same connection goes first), for a table lock, for a
// commit. Checked:
//  - cancel(), a query timeout and Connection.close() end a run that waits
//    for its connection's turn behind a run that waits for another
//    connection's transaction: the run fails with HY008, HYT00 or the
//    closed error while that transaction is still open, changes nothing,
//    and the same statement runs again normally afterwards; close returns
//    while the transaction is open, whichever statement was made first;
//  - under a load of cancels, timeouts and closes landing at any moment of
//    runs that wait for their turn, a table lock or a commit, a run that
//    failed changed nothing and a run that succeeded changed its row: every
//    row ends as the number of its successful UPDATEs;
//  - a writer next to readers of a join, each of which holds the table it
//    locks first while it asks for the writer's table, gets its UPDATEs
//    done while the readers keep reading.
// Waits are bounded by the test itself (HANG_SECONDS) and reported as
// failures; no wait is measured.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;

import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import java.util.concurrent.atomic.AtomicReferenceArray;

public final class JdbcWaitsTest {
    private JdbcWaitsTest() {}

    /** Longest wait for anything the test waits for, in seconds: a hang, not a speed. */
    private static final int HANG_SECONDS = 60;

    private static final ExecutorService POOL = Executors.newCachedThreadPool(task -> {
        Thread t = new Thread(task);
        t.setDaemon(true);  // a run left hanging by a failure does not keep the JVM
        return t;
    });

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbcwaits");
        try {
            try (Connection c = connect(dir); Statement s = c.createStatement()) {
                s.executeUpdate("CREATE TABLE HELD (ID INTEGER INDEX, V INTEGER)");
                s.executeUpdate("CREATE TABLE FREE (ID INTEGER INDEX, V INTEGER)");
                s.executeUpdate("CREATE TABLE LEDGER (ID INTEGER INDEX, V INTEGER)");
            }
            for (String way : new String[] {"cancel", "timeout", "close, reader first", "close, writer first"}) {
                cancelWhileWaitingForTheTurn(dir, way);
            }
            cancelsAtEveryWaitUnderLoad(dir, 7);
            writerBesideJoiningReaders(dir);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcWaitsTest");
    }

    static Connection connect(Path dir) throws SQLException {
        return DriverManager.getConnection("jdbc:odbc:loma:" + dir);
    }

    static int value(Connection c, String table, int id) throws SQLException {
        try (Statement s = c.createStatement();
             ResultSet r = s.executeQuery("SELECT V FROM " + table + " WHERE ID = " + id)) {
            return r.next() ? r.getInt(1) : Integer.MIN_VALUE;
        }
    }

    /** What the future gave, or "still running" when it did not end within the bound. */
    static String outcome(Future<String> f) throws Exception {
        try {
            return f.get(HANG_SECONDS, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            return "still running";
        }
    }

    /** A run on a thread of its own, whose stack the test can look at. */
    static final class Run {
        final java.util.concurrent.FutureTask<String> task;
        final Thread thread;

        Run(Checks.Action action) {
            task = new java.util.concurrent.FutureTask<>(() -> Checks.failure(action));
            thread = new Thread(task);
            thread.setDaemon(true);
            thread.start();
        }

        /** Whether the run is inside the engine's run native (waiting there, or in a wait it calls). */
        boolean inEngine() {
            for (StackTraceElement f : thread.getStackTrace()) {
                if (f.isNativeMethod() && f.getMethodName().startsWith("execute")) {
                    return true;
                }
            }
            return false;
        }

        /** Waits (bounded) until the run is in the engine and has stayed there a while; false when it ended. */
        boolean waitsInEngine() throws InterruptedException {
            for (int i = 0; i < HANG_SECONDS * 100 && !task.isDone() && !inEngine(); i++) {
                Thread.sleep(10);
            }
            Thread.sleep(100);
            return !task.isDone() && inEngine();
        }
    }

    // ---- the connection's turn ------------------------------------------------

    /**
     * Connection H changes HELD and keeps its transaction open. On connection
     * C, run A reads HELD and waits for H; run B, an UPDATE of the free table
     * FREE, waits for C's turn behind A. B is ended by way (its cancel, a
     * query timeout of 1 s, C's close) while H still holds: B fails, FREE is
     * unchanged. With a cancel or a timeout A goes on once H commits and the
     * statement of B runs again normally; a close ends A too.
     */
    static void cancelWhileWaitingForTheTurn(Path dir, String way) throws Exception {
        boolean closing = way.startsWith("close");
        for (int attempt = 1;; attempt++) {
            try (Connection admin = connect(dir); Statement s = admin.createStatement()) {
                for (String t : new String[] {"HELD", "FREE"}) {
                    s.executeUpdate("DELETE FROM " + t);
                    s.executeUpdate("INSERT INTO " + t + " (ID, V) VALUES (1, 0)");
                }
            }
            Connection h = connect(dir);
            Connection c = connect(dir);
            try {
                h.setAutoCommit(false);
                try (Statement s = h.createStatement()) {
                    s.executeUpdate("UPDATE HELD SET V = 1 WHERE ID = 1");
                }
                Statement a;
                Statement b;
                if (way.equals("close, writer first")) {
                    b = c.createStatement();
                    a = c.createStatement();
                } else {
                    a = c.createStatement();
                    b = c.createStatement();
                }
                if (way.equals("timeout")) {
                    b.setQueryTimeout(1);
                }
                Run runA = new Run(() -> {
                    try (ResultSet r = a.executeQuery("SELECT V FROM HELD WHERE ID = 1")) {
                        return r.next() ? r.getInt(1) : -1;
                    }
                });
                boolean aWaits = runA.waitsInEngine();  // for H, holding C's turn
                Run runB = new Run(() -> b.executeUpdate("UPDATE FREE SET V = 999 WHERE ID = 1"));
                Future<String> ranA = runA.task;
                Future<String> ranB = runB.task;
                if (!aWaits || !runB.waitsInEngine()) {
                    // A had not taken C's turn yet, so B did not wait behind it: again.
                    check(attempt < 5, way + ": the runs never waited as the case needs: A " + ranA.isDone()
                          + ", B " + (ranB.isDone() ? outcome(ranB) : "running"));
                    h.rollback();
                    if (attempt < 5) {
                        outcome(ranA);
                        outcome(ranB);
                        continue;
                    }
                    return;
                }
                Future<String> closed = null;
                if (way.equals("cancel")) {
                    b.cancel();
                } else if (closing) {
                    closed = POOL.submit(() -> Checks.failure(() -> {
                        c.close();
                        return "closed";
                    }));
                }
                String b1 = outcome(ranB);  // H keeps its transaction all along
                if (closed != null) {
                    checkEq("none: closed", outcome(closed), way + ": close returns while H's transaction is open");
                }
                if (way.equals("cancel")) {
                    check(b1.startsWith("820 HY008"), way + ": B fails as cancelled: " + b1);
                } else if (way.equals("timeout")) {
                    check(b1.startsWith("820 HYT00"), way + ": B fails with its timeout: " + b1);
                } else {
                    check(b1.startsWith("820 HY008") || b1.contains(" HY010 ") || b1.contains(" 08003 ")
                          || b1.startsWith("888 "), way + ": B fails as cancelled or closed: " + b1);
                }
                h.commit();
                String a1 = outcome(ranA);
                if (closing) {
                    check(!a1.startsWith("none") && !a1.equals("still running"), way + ": A ends failing: " + a1);
                } else {
                    checkEq("none: 1", a1, way + ": A reads what H committed");
                }
                try (Connection check = connect(dir)) {
                    checkEq(0, value(check, "FREE", 1), way + ": B changed nothing");
                }
                if (!closing) {
                    // The cancel was that run's: the next run of the statement goes through.
                    checkEq("none: 1", Checks.failure(() -> b.executeUpdate("UPDATE FREE SET V = 5 WHERE ID = 1")),
                            way + ": B runs again");
                    checkEq(5, value(c, "FREE", 1), way + ": B's second run changed the row");
                }
                return;
            } finally {
                h.rollback();
                h.close();
                c.close();
            }
        }
    }

    // ---- every wait under load ------------------------------------------------

    /** A connection two worker threads share, replaced when the closer closes it. */
    static final class Slot {
        final AtomicReference<Connection> connection = new AtomicReference<>();
    }

    /**
     * Workers in pairs on shared connections (so that one waits for the
     * other's turn), each adding 1 to a row of its own in LEDGER in
     * auto-commit (each run ends with its commit), with a query timeout of
     * 1 s on some runs; a holder connection keeps LEDGER in transactions of
     * up to 1.5 s (table lock waits); a canceller cancels the workers'
     * runs at random moments and a closer closes their connections. A run
     * that failed must have changed nothing and one that succeeded its row.
     */
    static void cancelsAtEveryWaitUnderLoad(Path dir, long seed) throws Exception {
        final int pairs = 3;
        final int workers = pairs * 2;
        final int runsEach = 120;
        try (Connection admin = connect(dir); Statement s = admin.createStatement()) {
            s.executeUpdate("DELETE FROM LEDGER");
            for (int id = 0; id <= workers; id++) {
                s.executeUpdate("INSERT INTO LEDGER (ID, V) VALUES (" + id + ", 0)");
            }
        }
        Slot[] slots = new Slot[pairs];
        for (int i = 0; i < pairs; i++) {
            slots[i] = new Slot();
            slots[i].connection.set(connect(dir));
        }
        AtomicReferenceArray<Statement> running = new AtomicReferenceArray<>(workers);
        int[] successes = new int[workers];
        AtomicInteger[] failures = {new AtomicInteger(), new AtomicInteger(), new AtomicInteger()};
        AtomicBoolean done = new AtomicBoolean();
        List<String> unexpected = java.util.Collections.synchronizedList(new ArrayList<>());
        List<Future<?>> threads = new ArrayList<>();
        for (int w = 0; w < workers; w++) {
            int worker = w;
            threads.add(POOL.submit(() -> {
                Random rnd = new Random(seed * 31 + worker);
                Slot slot = slots[worker / 2];
                for (int run = 0; run < runsEach; run++) {
                    Statement st;
                    try {
                        st = slot.connection.get().createStatement();
                    } catch (SQLException e) {
                        run--;  // closed just now: the closer has put the next one in place
                        Thread.yield();
                        continue;
                    }
                    try {
                        if (rnd.nextInt(4) == 0) {
                            st.setQueryTimeout(1);
                        }
                        running.set(worker, st);
                        int count = st.executeUpdate("UPDATE LEDGER SET V = V + 1 WHERE ID = " + (worker + 1));
                        if (count != 1) {
                            unexpected.add("worker " + worker + ": update count " + count);
                        }
                        successes[worker]++;
                    } catch (SQLException e) {
                        String state = String.valueOf(e.getSQLState());
                        if (state.equals("HY008")) {
                            failures[0].incrementAndGet();
                        } else if (state.equals("HYT00")) {
                            failures[1].incrementAndGet();
                        } else if (state.equals("08003") || state.equals("HY010") || e.getErrorCode() == 888) {
                            failures[2].incrementAndGet();
                        } else {
                            unexpected.add("worker " + worker + ": " + e.getErrorCode() + " " + state + " "
                                           + e.getMessage());
                        }
                    } finally {
                        running.set(worker, null);
                        try {
                            st.close();
                        } catch (SQLException e) {
                            // its connection closed meanwhile
                        }
                    }
                }
                return null;
            }));
        }
        Future<?> holder = POOL.submit(() -> {
            Random rnd = new Random(seed);
            try (Connection h = connect(dir); Statement s = h.createStatement()) {
                h.setAutoCommit(false);
                while (!done.get()) {
                    s.executeUpdate("UPDATE LEDGER SET V = V WHERE ID = 0");
                    Thread.sleep(rnd.nextInt(3) == 0 ? 1000 + rnd.nextInt(500) : rnd.nextInt(40));
                    h.commit();
                    Thread.sleep(rnd.nextInt(60));
                }
            }
            return null;
        });
        Future<?> canceller = POOL.submit(() -> {
            Random rnd = new Random(seed + 1);
            while (!done.get()) {
                Statement st = running.get(rnd.nextInt(workers));
                if (st != null) {
                    try {
                        st.cancel();
                    } catch (SQLException e) {
                        // closed meanwhile
                    }
                }
                Thread.sleep(rnd.nextInt(25));
            }
            return null;
        });
        Future<?> closer = POOL.submit(() -> {
            Random rnd = new Random(seed + 2);
            while (!done.get()) {
                Thread.sleep(150 + rnd.nextInt(400));
                Slot slot = slots[rnd.nextInt(pairs)];
                slot.connection.getAndSet(connect(dir)).close();
            }
            return null;
        });
        for (Future<?> f : threads) {
            try {
                f.get(HANG_SECONDS * 3, TimeUnit.SECONDS);
            } catch (TimeoutException e) {
                check(false, "load: a worker still runs after " + HANG_SECONDS * 3 + " s");
            }
        }
        done.set(true);
        for (Future<?> f : new Future<?>[] {holder, canceller, closer}) {
            f.get(HANG_SECONDS, TimeUnit.SECONDS);
        }
        for (Slot slot : slots) {
            slot.connection.get().close();
        }
        for (String u : unexpected) {
            check(false, "load: " + u);
        }
        try (Connection c = connect(dir)) {
            for (int w = 0; w < workers; w++) {
                checkEq(successes[w], value(c, "LEDGER", w + 1),
                        "load: row of worker " + w + " holds exactly its successful runs");
            }
        }
        System.out.println("load: " + failures[0] + " cancelled, " + failures[1] + " timed out, " + failures[2]
                           + " closed");
    }

    // ---- a writer beside joining readers ---------------------------------------

    /**
     * JFILL is opened before JT1, so a join of the two locks JFILL first and
     * asks for JT1 while it holds JFILL. Six readers loop the join until the
     * writer, in auto-commit, has done its UPDATEs of JT1.
     */
    static void writerBesideJoiningReaders(Path dir) throws Exception {
        final int rows = 100;
        final int updates = 40;
        try (Connection c = connect(dir); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE JFILL (ID INTEGER INDEX, V INTEGER)");
            s.executeUpdate("CREATE TABLE JT1 (ID INTEGER INDEX, V INTEGER)");
            for (int id = 1; id <= rows; id++) {
                s.executeUpdate("INSERT INTO JFILL (ID, V) VALUES (" + id + ", 0)");
            }
            for (int id = 1; id <= rows; id++) {
                s.executeUpdate("INSERT INTO JT1 (ID, V) VALUES (" + id + ", 0)");
            }
        }
        AtomicBoolean writerDone = new AtomicBoolean();
        List<Connection> connections = new ArrayList<>();
        List<Future<String>> readers = new ArrayList<>();
        try {
            Connection w = connect(dir);
            connections.add(w);
            value(w, "JFILL", 1);  // JFILL first, again: a table nobody uses may have been let go
            value(w, "JT1", 1);
            for (int r = 0; r < 6; r++) {
                Connection c = connect(dir);
                connections.add(c);
                readers.add(POOL.submit(() -> Checks.failure(() -> {
                    int reads = 0;
                    try (PreparedStatement p = c.prepareStatement(
                             "SELECT COUNT(*) FROM JFILL, JT1 WHERE JFILL.V <= JT1.V")) {
                        while (!writerDone.get()) {
                            try (ResultSet rs = p.executeQuery()) {
                                rs.next();
                                if (rs.getInt(1) != rows * rows) {
                                    return "count " + rs.getInt(1);
                                }
                            }
                            reads++;
                        }
                    }
                    return reads > 0 ? "read" : "no read";
                })));
            }
            Thread.sleep(200);  // the readers are reading
            Future<String> writer = POOL.submit(() -> Checks.failure(() -> {
                try (PreparedStatement p = w.prepareStatement("UPDATE JT1 SET V = V + 1 WHERE ID = ?")) {
                    for (int i = 0; i < updates; i++) {
                        p.setInt(1, 1 + i % rows);
                        p.executeUpdate();
                    }
                }
                return "written";
            }));
            checkEq("none: written", outcome(writer), "joining readers: the writer gets its UPDATEs done");
            writerDone.set(true);
            for (Future<String> r : readers) {
                checkEq("none: read", outcome(r), "joining readers: a reader reads along");
            }
            try (Statement s = w.createStatement(); ResultSet rs = s.executeQuery("SELECT SUM(V) FROM JT1")) {
                rs.next();
                checkEq(updates, rs.getInt(1), "joining readers: every UPDATE counted once");
            }
        } finally {
            writerDone.set(true);
            for (Future<String> r : readers) {
                outcome(r);
            }
            for (Connection c : connections) {
                c.close();
            }
        }
    }
}
