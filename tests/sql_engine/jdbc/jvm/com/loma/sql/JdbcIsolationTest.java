// Several connections through java.sql on the same tables, each in its own
// thread. A change in a transaction holds the table's update lock until the
// transaction ends, and a reader's statement waits for it; so what a reader
// sees is always some committed state. Checked:
//  - a reader waiting on another connection's change gets the value that
//    connection's rollback, commit or close leaves, never the uncommitted one;
//  - under a random load of transfers between rows of two tables (auto-commit
//    off, committed or rolled back, in both table orders so that deadlocks
//    happen), multi-row changes under auto-commit and rows added and removed,
//    every read sees the total of all balances unchanged and every row of a
//    multi-row statement changed together; the only error is the documented
//    deadlock (40001, code 807, the victim's transaction rolled back); and
//    at the end every row holds its start value plus exactly the transfers
//    whose commit returned;
//  - ALTER TABLE is refused at once with -191 "file is in use" while another
//    connection's statement runs on the table or waits for it, and waits
//    (then succeeds) while another connection's open transaction changed it.
// There is no lock timeout: a wait lasts until the holder's transaction ends,
// so the test bounds every wait itself and reports a hang with the threads'
// stacks. Without arguments it is the bounded run of the test suite; a
// longer run is one command:
//   bash tools/run_jdbc_kill.sh --isolation --seed 1 --seeds 20 --transfers 400
// (--readers join or union: every read the same statement, which makes
// statements parsed while another connection commits far more frequent).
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
import java.util.Map;
import java.util.Random;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

public final class JdbcIsolationTest {
    private JdbcIsolationTest() {}

    /** Longest wait for any thread, in seconds: a hang, not a speed. */
    private static final int HANG_SECONDS = 120;
    private static final int ROWS = 8;
    private static final int START_BALANCE = 1000;
    private static final String[] TABLES = {"ACCA", "ACCB"};
    /** The readers' statements: "join", "union" or "both" (each read picks one). */
    private static String readers = "both";

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    public static void main(String[] args) throws Exception {
        long firstSeed = 1;
        int seeds = 2;
        int transfers = 80;
        for (int i = 0; i < args.length; i += 2) {
            if (i + 1 >= args.length) throw new IllegalArgumentException("no value for " + args[i]);
            switch (args[i]) {
                case "--seed": firstSeed = Long.parseLong(args[i + 1]); break;
                case "--seeds": seeds = Integer.parseInt(args[i + 1]); break;
                case "--transfers": transfers = Integer.parseInt(args[i + 1]); break;
                case "--readers": readers = args[i + 1]; break;
                default: throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        Path dir = Files.createTempDirectory("jdbciso");
        try {
            createTables(dir);
            waitersSeeOnlyCommittedValues(dir);
            alterIsRefusedWhileTheTableIsInUse(dir);
            for (long seed = firstSeed; seed < firstSeed + seeds; seed++) {
                randomLoad(dir, seed, transfers);
            }
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcIsolationTest");
    }

    static void createTables(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE ACCA (ID INTEGER INDEX, BAL INTEGER, VER INTEGER)");
            s.executeUpdate("CREATE TABLE ACCB (ID INTEGER INDEX, BAL INTEGER)");
        }
    }

    /** Puts both tables back to ROWS rows of START_BALANCE (ACCA's VER 0). */
    static void resetTables(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            for (String t : TABLES) s.executeUpdate("DELETE FROM " + t);
            for (int id = 1; id <= ROWS; id++) {
                s.executeUpdate("INSERT INTO ACCA (ID, BAL, VER) VALUES (" + id + ", " + START_BALANCE + ", 0)");
                s.executeUpdate("INSERT INTO ACCB (ID, BAL) VALUES (" + id + ", " + START_BALANCE + ")");
            }
        }
    }

    static int balance(Connection c, String table, int id) throws SQLException {
        try (PreparedStatement p = c.prepareStatement("SELECT BAL FROM " + table + " WHERE ID = ?")) {
            p.setInt(1, id);
            try (ResultSet r = p.executeQuery()) {
                return r.next() ? r.getInt(1) : Integer.MIN_VALUE;
            }
        }
    }

    // ---- a reader waiting on a change ------------------------------------------

    /**
     * Connection A changes a row and keeps its transaction open; connection B
     * reads the row in another thread, which waits for A. How A ends decides
     * what B reads, whenever B's read happens: the old value after rollback
     * or close, the new one after commit.
     */
    static void waitersSeeOnlyCommittedValues(Path dir) throws Exception {
        String[] endings = {"rollback", "commit", "close"};
        ExecutorService pool = Executors.newSingleThreadExecutor();
        try (Connection b = DriverManager.getConnection(url(dir))) {
            for (String ending : endings) {
                try (Connection setup = DriverManager.getConnection(url(dir))) {
                    resetTables(setup);
                }
                Connection a = DriverManager.getConnection(url(dir));
                a.setAutoCommit(false);
                try (Statement s = a.createStatement()) {
                    checkEq(1, s.executeUpdate("UPDATE ACCA SET BAL = 4711 WHERE ID = 1"), ending + ": the change");
                }
                Future<Integer> read = pool.submit(() -> balance(b, "ACCA", 1));
                // Give the reader time to start waiting; the outcome does not depend on it.
                Thread.sleep(30);
                switch (ending) {
                    case "rollback": a.rollback(); break;
                    case "commit": a.commit(); break;
                    default: a.close(); break;
                }
                checkEq(ending.equals("commit") ? 4711 : START_BALANCE, read.get(HANG_SECONDS, TimeUnit.SECONDS),
                    "the reader's value after the writer's " + ending);
                a.close();
            }
        } finally {
            pool.shutdownNow();
        }
    }

    // ---- ALTER TABLE beside other connections ----------------------------------

    /** Waits until thread t waits for a table lock (in the driver's waitEvent); false when it ended first. */
    static boolean awaitLockWait(Thread t) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(HANG_SECONDS);
        while (t.isAlive() && System.nanoTime() < deadline) {
            if (t.getState() == Thread.State.TIMED_WAITING) {
                for (StackTraceElement frame : t.getStackTrace()) {
                    if (frame.getMethodName().equals("waitEvent")) return true;
                }
            }
            Thread.sleep(1);
        }
        return false;
    }

    static String alterFailure(Connection c, String sql) {
        return Checks.failure(() -> {
            try (Statement s = c.createStatement()) {
                return s.executeUpdate(sql);
            }
        });
    }

    /** The outcome of an ALTER run on another thread, or "still waiting" when it has not ended in time. */
    static String outcomeWithin(Future<String> alter) throws Exception {
        try {
            return alter.get(HANG_SECONDS, TimeUnit.SECONDS);
        } catch (java.util.concurrent.TimeoutException e) {
            return "still waiting";
        }
    }

    /**
     * ALTER TABLE TB ADD ... on one connection, while: a second connection's
     * query runs on TB (held in its progress report); a third connection's
     * query waits for TB behind a second one's open transaction; and, last,
     * only that open transaction has changed TB, which ALTER waits for.
     * Refused at once means here: while the other statement still runs or
     * waits; an ALTER that waited instead would hang the test (bounded).
     */
    static void alterIsRefusedWhileTheTableIsInUse(Path dir) throws Exception {
        ExecutorService pool = Executors.newCachedThreadPool();
        try (Connection a = DriverManager.getConnection(url(dir));
             Connection b = DriverManager.getConnection(url(dir));
             Connection c = DriverManager.getConnection(url(dir));
             Statement sa = a.createStatement()) {
            sa.executeUpdate("CREATE TABLE TB (N INTEGER, M INTEGER)");
            a.setAutoCommit(false);
            for (int i = 0; i < 300; i++) sa.executeUpdate("INSERT INTO TB (N, M) VALUES (" + i + ", 0)");
            a.commit();

            // Two connections: b's query runs on TB.
            CountDownLatch running = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            Future<Integer> query = pool.submit(() -> {
                try (Statement s = b.createStatement()) {
                    s.unwrap(JdbcStatement.class).setProgressIndicator(percent -> {
                        running.countDown();
                        try {
                            release.await(HANG_SECONDS, TimeUnit.SECONDS);
                        } catch (InterruptedException e) {
                            Thread.currentThread().interrupt();
                        }
                    });
                    return readCount(s.executeQuery("SELECT N FROM TB WHERE N > 10"));
                }
            });
            check(running.await(HANG_SECONDS, TimeUnit.SECONDS), "the query reports its progress");
            Future<String> refused = pool.submit(() -> alterFailure(c, "ALTER TABLE TB ADD BB INTEGER"));
            String whileRunning = outcomeWithin(refused);
            check(whileRunning.startsWith("-191 ") && whileRunning.contains("file is in use"),
                "ALTER while another connection's query runs on the table: " + whileRunning);
            release.countDown();
            checkEq(289, query.get(HANG_SECONDS, TimeUnit.SECONDS), "the running query's rows");
            refused.get(HANG_SECONDS, TimeUnit.SECONDS);

            // Three connections: a's open transaction changed TB, b's query waits for it.
            checkEq(1, sa.executeUpdate("UPDATE TB SET M = 1 WHERE N = 1"), "the open transaction's change");
            Thread reader = new Thread(() -> {
                try (Statement s = b.createStatement()) {
                    readCount(s.executeQuery("SELECT N FROM TB WHERE M = 1"));
                } catch (SQLException e) {
                    check(false, "the waiting query: " + e);
                }
            }, "waiting reader");
            reader.start();
            check(awaitLockWait(reader), "the query waits for the open transaction");
            Future<String> alter = pool.submit(() -> alterFailure(c, "ALTER TABLE TB ADD BB INTEGER"));
            String whileWaiting = outcomeWithin(alter);
            check(whileWaiting.startsWith("-191 ") && whileWaiting.contains("file is in use"),
                "ALTER while another connection's query waits for the table: " + whileWaiting);
            a.commit();
            reader.join(TimeUnit.SECONDS.toMillis(HANG_SECONDS));
            check(!reader.isAlive(), "the waiting query ends with the transaction");
            alter.get(HANG_SECONDS, TimeUnit.SECONDS);

            // Only the open transaction: ALTER waits for its end, then succeeds.
            checkEq(1, sa.executeUpdate("UPDATE TB SET M = 2 WHERE N = 2"), "the open transaction's change");
            Thread alterer = new Thread(() -> {
                String outcome = alterFailure(c, "ALTER TABLE TB ADD BB INTEGER");
                check(outcome.startsWith("none"), "ALTER after the transaction it waited for: " + outcome);
            }, "waiting alter");
            alterer.start();
            check(awaitLockWait(alterer), "ALTER waits for the open transaction");
            a.commit();
            alterer.join(TimeUnit.SECONDS.toMillis(HANG_SECONDS));
            check(!alterer.isAlive(), "the ALTER ends after the commit");
            try (Statement s = b.createStatement(); ResultSet r = s.executeQuery("SELECT COUNT(*) FROM TB WHERE BB IS NULL AND M = 2")) {
                check(r.next(), "one row");
                checkEq(1, r.getInt(1), "the committed change and the new column");
            }
            a.setAutoCommit(true);
            sa.executeUpdate("DROP TABLE TB");
        } finally {
            pool.shutdownNow();
        }
    }

    static int readCount(ResultSet r) throws SQLException {
        int n = 0;
        try (ResultSet rows = r) {
            while (rows.next()) n++;
        }
        return n;
    }

    // ---- a random load --------------------------------------------------------

    /** What the threads of one run share: the stop flag and the counts of what happened. */
    static final class Load {
        final AtomicBoolean writersDone = new AtomicBoolean();
        final AtomicInteger deadlocks = new AtomicInteger();
        final AtomicInteger reads = new AtomicInteger();
        final AtomicInteger bumps = new AtomicInteger();
        /** Per table and row: the sum of the amounts of committed transfers. */
        final int[][] committed = new int[TABLES.length][ROWS + 1];
    }

    /**
     * An SQLException a concurrent run may give: the deadlock, with its code,
     * and nothing else (a statement parsed while another connection commits
     * finds every column of an existing table, never -143 "undefined").
     */
    static void expectDeadlock(SQLException e, String what, Load load) {
        if ("40001".equals(e.getSQLState()) && e.getErrorCode() == 807 && e.getMessage().contains("deadlock involving table")) {
            load.deadlocks.incrementAndGet();
        } else {
            check(false, what + ": " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage());
        }
    }

    static void randomLoad(Path dir, long seed, int transfers) throws Exception {
        try (Connection setup = DriverManager.getConnection(url(dir))) {
            resetTables(setup);
        }
        Load load = new Load();
        List<Thread> writers = new ArrayList<>();
        List<Thread> all = new ArrayList<>();
        for (int w = 0; w < 3; w++) {
            long s = seed * 100 + w;
            Thread t = new Thread(() -> transferWriter(dir, s, transfers, load), "transfers " + w);
            writers.add(t);
        }
        writers.add(new Thread(() -> autoCommitWriter(dir, seed * 100 + 50, transfers / 2, load), "auto-commit writer"));
        all.addAll(writers);
        for (int r = 0; r < 3; r++) {
            long s = seed * 100 + 70 + r;
            boolean autoCommit = r != 1;
            all.add(new Thread(() -> reader(dir, s, autoCommit, load), "reader " + r));
        }
        for (Thread t : all) t.start();
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(HANG_SECONDS);
        for (Thread t : writers) t.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime())));
        load.writersDone.set(true);
        for (Thread t : all) t.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime())));
        for (Thread t : all) {
            if (t.isAlive()) hang(seed);
        }
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            for (int t = 0; t < TABLES.length; t++) {
                for (int id = 1; id <= ROWS; id++) {
                    checkEq(START_BALANCE + load.committed[t][id], balance(c, TABLES[t], id),
                        "seed " + seed + ": " + TABLES[t] + " row " + id + " after the committed transfers");
                }
            }
            try (ResultSet r = s.executeQuery("SELECT MIN(VER), MAX(VER), COUNT(*) FROM ACCA")) {
                r.next();
                checkEq(load.bumps.get(), r.getInt(1), "seed " + seed + ": every acknowledged multi-row change, once");
                checkEq(load.bumps.get(), r.getInt(2), "seed " + seed + ": no other multi-row change");
            }
            try (ResultSet r = s.executeQuery("SELECT COUNT(*) FROM ACCB")) {
                r.next();
                checkEq(ROWS, r.getInt(1), "seed " + seed + ": the rows added and removed again are gone");
            }
        }
        check(load.reads.get() > 0, "seed " + seed + ": the readers read");
        System.out.println("seed " + seed + ": " + load.reads.get() + " consistent reads, " + load.deadlocks.get()
            + " deadlock(s) refused, " + load.bumps.get() + " multi-row change(s)");
    }

    /** Reports a thread that did not end in time with every thread's stack, and ends the run. */
    static void hang(long seed) {
        System.err.println("FAILED: seed " + seed + ": a thread waits for more than " + HANG_SECONDS + " s");
        for (Map.Entry<Thread, StackTraceElement[]> e : Thread.getAllStackTraces().entrySet()) {
            System.err.println(e.getKey());
            for (StackTraceElement frame : e.getValue()) System.err.println("    at " + frame);
        }
        Runtime.getRuntime().halt(1);
    }

    /**
     * Transfers amounts between two rows, each in a transaction of two
     * UPDATEs (auto-commit off), in either table order; committed or rolled
     * back at random. A deadlock rolls the whole transaction back.
     */
    static void transferWriter(Path dir, long seed, int transfers, Load load) {
        Random rnd = new Random(seed);
        try (Connection c = DriverManager.getConnection(url(dir));
             PreparedStatement takeA = c.prepareStatement("UPDATE ACCA SET BAL = BAL - ? WHERE ID = ?");
             PreparedStatement takeB = c.prepareStatement("UPDATE ACCB SET BAL = BAL - ? WHERE ID = ?");
             Statement s = c.createStatement()) {
            PreparedStatement[] take = {takeA, takeB};
            c.setAutoCommit(false);
            for (int i = 0; i < transfers; i++) {
                int from = rnd.nextInt(2);
                int to = rnd.nextInt(2);
                int a = 1 + rnd.nextInt(ROWS);
                int b = 1 + rnd.nextInt(ROWS);
                int amount = 1 + rnd.nextInt(50);
                boolean commit = rnd.nextInt(5) != 0;
                try {
                    // Prepared for the taking side, text for the giving side.
                    take[from].setInt(1, amount);
                    take[from].setInt(2, a);
                    checkEq(1, take[from].executeUpdate(), "a row to take from");
                    checkEq(1, s.executeUpdate("UPDATE " + TABLES[to] + " SET BAL = BAL + " + amount + " WHERE ID = " + b),
                        "a row to give to");
                    if (commit) {
                        c.commit();
                        synchronized (load.committed) {
                            load.committed[from][a] -= amount;
                            load.committed[to][b] += amount;
                        }
                    } else {
                        c.rollback();
                    }
                } catch (SQLException e) {
                    expectDeadlock(e, "transfer", load);
                    // A deadlock has rolled the transaction back already
                    // (the totals show it); after any other error the
                    // application rolls back itself.
                    if (!"40001".equals(e.getSQLState())) c.rollback();
                }
            }
        } catch (SQLException e) {
            check(false, "transfer writer: " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage());
        }
    }

    /**
     * Under auto-commit: single statements that change every row of ACCA at
     * once (VER + 1), and rows of ACCB added with a zero balance and removed
     * again; neither changes the total.
     */
    static void autoCommitWriter(Path dir, long seed, int changes, Load load) {
        Random rnd = new Random(seed);
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            for (int i = 0; i < changes; i++) {
                try {
                    switch (rnd.nextInt(3)) {
                        case 0:
                            checkEq(ROWS, s.executeUpdate("UPDATE ACCA SET VER = VER + 1"), "a multi-row change");
                            load.bumps.incrementAndGet();
                            break;
                        case 1:
                            s.executeUpdate("INSERT INTO ACCB (ID, BAL) VALUES (" + (1000 + i) + ", 0)");
                            break;
                        default:
                            s.executeUpdate("DELETE FROM ACCB WHERE ID >= 1000");
                            break;
                    }
                } catch (SQLException e) {
                    expectDeadlock(e, "auto-commit change", load);
                }
            }
            s.executeUpdate("DELETE FROM ACCB WHERE ID >= 1000");
        } catch (SQLException e) {
            check(false, "auto-commit writer: " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage());
        }
    }

    /**
     * Reads until the writers are done, each time one statement over both
     * tables (a join and a UNION ALL): the total and ACCA's VER must be those
     * of a committed state. With auto-commit off it ends its transaction now
     * and then, as an application would.
     */
    static void reader(Path dir, long seed, boolean autoCommit, Load load) {
        Random rnd = new Random(seed);
        int total = TABLES.length * ROWS * START_BALANCE;
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            c.setAutoCommit(autoCommit);
            while (!load.writersDone.get()) {
                try {
                    boolean join = readers.equals("both") ? rnd.nextBoolean() : readers.equals("join");
                    if (join) {
                        // Over the cross product: SUM(PA.BAL) = sumA * |ACCB|, SUM(PB.BAL) = sumB * |ACCA|.
                        try (ResultSet r = s.executeQuery("SELECT SUM(PA.BAL), SUM(PB.BAL), COUNT(*), MIN(PA.VER), MAX(PA.VER)"
                                                          + " FROM ACCA PA, ACCB PB")) {
                            check(r.next(), "a row of the join");
                            long pairs = r.getLong(3);
                            long rowsB = pairs / ROWS;
                            long sum = r.getLong(1) / rowsB + r.getLong(2) / ROWS;
                            checkEq((long) total, sum, "the total read through a join");
                            checkEq(r.getInt(4), r.getInt(5), "ACCA's VER read through a join");
                        }
                    } else {
                        long sum = 0;
                        try (ResultSet r = s.executeQuery("SELECT SUM(BAL) FROM ACCA UNION ALL SELECT SUM(BAL) FROM ACCB")) {
                            while (r.next()) sum += r.getLong(1);
                        }
                        checkEq((long) total, sum, "the total read through UNION ALL");
                    }
                    load.reads.incrementAndGet();
                    if (!autoCommit && rnd.nextInt(4) == 0) c.commit();
                    // Readers back to back would keep the writers' exclusive
                    // requests waiting for long stretches.
                    Thread.sleep(rnd.nextInt(2));
                } catch (SQLException e) {
                    expectDeadlock(e, "read", load);
                }
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (SQLException e) {
            check(false, "reader: " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage());
        }
    }
}
