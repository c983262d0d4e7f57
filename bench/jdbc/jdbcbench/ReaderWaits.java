// A reader next to committing writers on one table, this driver alone: the
// table ACC of 100 rows (ID with an index, BAL), 1, 4 and 8 writer threads
// (--writers), each on a connection of its own with auto-commit off, looping
// UPDATE ACC SET BAL = BAL + 1 WHERE ID = k (k random) and commit(), and one
// reader thread in auto-commit looping SELECT SUM(BAL) FROM ACC. Each round
// runs --seconds; then the writers stop, and a read still waiting then ends
// and counts with its whole wait. Prints a line a round: the writers' commits
// a second, the reads, and the reader's median, 99th-percentile and longest
// wait (a read's wall time, its own work included), and the writers'
// longest transaction (an UPDATE and its commit, waits included): a
// writer's own longest wait, and what a reader's longest wait compares
// with (one about as long waited behind a slow sync of the device). A read
// that was still waiting when the writers stopped is marked; a round whose
// final sum is not the number of commits fails the program.
//
// Then a writer beside joining readers (--joining 6,8): the tables FILL and
// T1 of 100 rows each, FILL opened first, so that a join's lock of FILL
// comes before its lock of T1; 6 and 8 reader threads, each on a
// connection of its own in auto-commit, looping SELECT COUNT(*) FROM FILL,
// T1 WHERE FILL.V <= T1.V (every pair of rows, 10,000), and one writer in
// auto-commit looping UPDATE T1 SET V = V + 1 WHERE ID = k. Prints a line a round: the
// writer's UPDATEs a second, its median and longest wait (an UPDATE's wall
// time, its commit included), the reads a second and the readers' median
// and longest wait. A round whose final sum of T1.V is not the number of
// UPDATEs fails the program.
package jdbcbench;

import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.SplittableRandom;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;

final class ReaderWaits {
    static final int ROWS = 100;

    private final Peer peer;
    private final int[] writerCounts;
    private final double seconds;
    private final int runs;
    private final int[] joiningCounts;

    ReaderWaits(Peer peer, int[] writerCounts, int[] joiningCounts, double seconds, int runs) {
        this.peer = peer;
        this.writerCounts = writerCounts;
        this.joiningCounts = joiningCounts;
        this.seconds = seconds;
        this.runs = runs;
    }

    /** Answers 0, or 1 when a round's sum disagreed with its commits. */
    int run(java.nio.file.Path base) throws Exception {
        peer.dir = base.resolve(peer.name);
        JdbcPeersBench.wipe(peer.dir);
        java.nio.file.Files.createDirectories(peer.dir);
        try (Connection c = peer.connect(); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE ACC (ID INTEGER INDEX, BAL INTEGER)");
            for (int id = 1; id <= ROWS; id++) {
                s.executeUpdate("INSERT INTO ACC (ID, BAL) VALUES (" + id + ", 0)");
            }
            // FILL first: the process opens it before T1.
            s.executeUpdate("CREATE TABLE FILL (ID INTEGER INDEX, V INTEGER)");
            s.executeUpdate("CREATE TABLE T1 (ID INTEGER INDEX, V INTEGER)");
            for (int id = 1; id <= ROWS; id++) {
                s.executeUpdate("INSERT INTO FILL (ID, V) VALUES (" + id + ", 0)");
            }
            for (int id = 1; id <= ROWS; id++) {
                s.executeUpdate("INSERT INTO T1 (ID, V) VALUES (" + id + ", 0)");
            }
        }
        System.out.printf("%s; %d rows; a round: %.1f s of writers; (*): the longest read was still waiting when "
                          + "the writers stopped%n", peer.mode, ROWS, seconds);
        System.out.printf("%-8s %12s %8s %12s %12s %14s %18s%n", "writers", "commits/s", "reads", "read median",
                          "read p99", "longest read", "longest transaction");
        int failures = 0;
        round(1, 0.5);  // warm-up, not shown
        for (int run = 0; run < runs; run++) {
            for (int writers : writerCounts) {
                failures += round(writers, seconds) ? 0 : 1;
            }
        }
        if (joiningCounts.length != 0) {
            System.out.printf("%none writer beside joining readers (FILL locked before T1); a round: %.1f s%n",
                              seconds);
            System.out.printf("%-8s %12s %14s %14s %10s %12s %14s%n", "readers", "updates/s", "update median",
                              "longest update", "reads/s", "read median", "longest read");
            for (int run = 0; run < runs; run++) {
                for (int readers : joiningCounts) {
                    failures += joiningRound(readers, seconds) ? 0 : 1;
                }
            }
        }
        return failures == 0 ? 0 : 1;
    }

    /** One round of a writer beside joining readers; false when T1's sum is not its UPDATEs. */
    private boolean joiningRound(int readers, double roundSeconds) throws Exception {
        List<Connection> connections = new ArrayList<>();
        try {
            for (int r = 0; r <= readers; r++) {
                connections.add(peer.connect());
            }
            // FILL opened first (again: a table nobody uses may be let go
            // between rounds), so that the readers lock it before T1.
            sumOf(connections.get(0), "SELECT COUNT(*) FROM FILL");
            long before = sumOf(connections.get(0), "SELECT SUM(V) FROM T1");
            AtomicBoolean stop = new AtomicBoolean();
            SQLException[] failure = new SQLException[1];
            long[] updateWaits = new long[1 << 20];
            int[] updates = new int[1];
            Connection writer = connections.get(0);
            Thread writerThread = new Thread(() -> {
                SplittableRandom rnd = new SplittableRandom(31L * readers);
                try (PreparedStatement p = writer.prepareStatement("UPDATE T1 SET V = V + 1 WHERE ID = ?")) {
                    while (!stop.get() && updates[0] < updateWaits.length) {
                        long t0 = System.nanoTime();
                        p.setInt(1, 1 + rnd.nextInt(ROWS));
                        p.executeUpdate();
                        updateWaits[updates[0]++] = System.nanoTime() - t0;
                    }
                } catch (SQLException e) {
                    failure[0] = e;
                }
            }, "writer");
            List<Thread> threads = new ArrayList<>();
            List<long[]> readWaits = new ArrayList<>();
            int[] reads = new int[readers];
            for (int r = 0; r < readers; r++) {
                Connection c = connections.get(r + 1);
                long[] waits = new long[1 << 18];
                readWaits.add(waits);
                int slot = r;
                threads.add(new Thread(() -> {
                    try (PreparedStatement p = c.prepareStatement(
                             "SELECT COUNT(*) FROM FILL, T1 WHERE FILL.V <= T1.V")) {
                        while (!stop.get() && reads[slot] < waits.length) {
                            long t0 = System.nanoTime();
                            try (ResultSet rs = p.executeQuery()) {
                                rs.next();
                                rs.getLong(1);
                            }
                            waits[reads[slot]++] = System.nanoTime() - t0;
                        }
                    } catch (SQLException e) {
                        failure[0] = e;
                    }
                }, "joining reader " + r));
            }
            for (Thread t : threads) {
                t.start();
            }
            writerThread.start();
            long start = System.nanoTime();
            Thread.sleep((long) (roundSeconds * 1000));
            stop.set(true);
            // A writer still waiting when the round ends counts with its whole wait.
            writerThread.join();
            for (Thread t : threads) {
                t.join();
            }
            double elapsed = (System.nanoTime() - start) / 1e9;
            if (failure[0] != null) {
                throw failure[0];
            }
            long added = sumOf(writer, "SELECT SUM(V) FROM T1") - before;
            long[] sortedUpdates = Arrays.copyOf(updateWaits, updates[0]);
            Arrays.sort(sortedUpdates);
            int totalReads = 0;
            for (int n : reads) {
                totalReads += n;
            }
            long[] sortedReads = new long[totalReads];
            int at = 0;
            for (int r = 0; r < readers; r++) {
                System.arraycopy(readWaits.get(r), 0, sortedReads, at, reads[r]);
                at += reads[r];
            }
            Arrays.sort(sortedReads);
            System.out.printf(Locale.ROOT, "%-8d %12.0f %14s %14s %10.0f %12s %14s%n", readers, updates[0] / elapsed,
                              millis(percentile(sortedUpdates, 0.5)),
                              updates[0] == 0 ? "none" : millis(sortedUpdates[sortedUpdates.length - 1]),
                              totalReads / elapsed, millis(percentile(sortedReads, 0.5)),
                              totalReads == 0 ? "none" : millis(sortedReads[sortedReads.length - 1]));
            if (added != updates[0]) {
                System.out.printf("SUM MISMATCH: %d updates, the sum grew by %d%n", updates[0], added);
                return false;
            }
            return true;
        } finally {
            for (Connection c : connections) {
                c.close();
            }
        }
    }

    private static long sumOf(Connection c, String query) throws SQLException {
        try (Statement s = c.createStatement(); ResultSet r = s.executeQuery(query)) {
            r.next();
            return r.getLong(1);
        }
    }

    /** One round; false when the table's sum is not what the commits added. */
    private boolean round(int writers, double roundSeconds) throws Exception {
        List<Connection> connections = new ArrayList<>();
        try {
            for (int w = 0; w <= writers; w++) {
                connections.add(peer.connect());
            }
            long before = sum(connections.get(0));
            AtomicBoolean stop = new AtomicBoolean();
            AtomicLong commits = new AtomicLong();
            AtomicLong longestTransaction = new AtomicLong();
            List<Thread> threads = new ArrayList<>();
            SQLException[] failure = new SQLException[1];
            for (int w = 1; w <= writers; w++) {
                Connection c = connections.get(w);
                long seed = 977L * w + writers;
                threads.add(new Thread(() -> {
                    SplittableRandom rnd = new SplittableRandom(seed);
                    try (PreparedStatement p = c.prepareStatement("UPDATE ACC SET BAL = BAL + 1 WHERE ID = ?")) {
                        c.setAutoCommit(false);
                        while (!stop.get()) {
                            long t0 = System.nanoTime();
                            p.setInt(1, 1 + rnd.nextInt(ROWS));
                            p.executeUpdate();
                            c.commit();
                            longestTransaction.accumulateAndGet(System.nanoTime() - t0, Math::max);
                            commits.incrementAndGet();
                        }
                    } catch (SQLException e) {
                        failure[0] = e;
                    }
                }, "writer " + w));
            }
            Connection reader = connections.get(0);
            long[] waits = new long[1 << 20];
            int[] reads = new int[1];
            AtomicBoolean writersDone = new AtomicBoolean();
            long[] lastEnd = new long[1];
            long[] stoppedAt = new long[1];
            Thread readerThread = new Thread(() -> {
                try (PreparedStatement p = reader.prepareStatement("SELECT SUM(BAL) FROM ACC")) {
                    while (!writersDone.get() && reads[0] < waits.length) {
                        long t0 = System.nanoTime();
                        try (ResultSet r = p.executeQuery()) {
                            r.next();
                            r.getLong(1);
                        }
                        lastEnd[0] = System.nanoTime();
                        waits[reads[0]++] = lastEnd[0] - t0;
                    }
                } catch (SQLException e) {
                    failure[0] = e;
                }
            }, "reader");
            for (Thread t : threads) {
                t.start();
            }
            readerThread.start();
            long start = System.nanoTime();
            Thread.sleep((long) (roundSeconds * 1000));
            stop.set(true);
            for (Thread t : threads) {
                t.join();
            }
            stoppedAt[0] = System.nanoTime();
            double elapsed = (stoppedAt[0] - start) / 1e9;
            writersDone.set(true);
            readerThread.join();
            if (failure[0] != null) {
                throw failure[0];
            }
            long added = sum(reader) - before;
            if (roundSeconds < seconds) {
                return added == commits.get();  // the warm-up prints nothing
            }
            long[] sorted = Arrays.copyOf(waits, reads[0]);
            Arrays.sort(sorted);
            // The last read ended after the writers stopped: it may have waited all along.
            boolean lastWaitedOut = reads[0] > 0 && lastEnd[0] > stoppedAt[0]
                                    && waits[reads[0] - 1] == sorted[sorted.length - 1];
            System.out.printf(Locale.ROOT, "%-8d %12.0f %8d %12s %12s %14s %18s%n", writers, commits.get() / elapsed,
                              reads[0], millis(percentile(sorted, 0.5)), millis(percentile(sorted, 0.99)),
                              (reads[0] == 0 ? "none" : millis(sorted[sorted.length - 1]))
                                  + (lastWaitedOut ? " (*)" : ""), millis(longestTransaction.get()));
            if (added != commits.get()) {
                System.out.printf("SUM MISMATCH: %d commits, the sum grew by %d%n", commits.get(), added);
                return false;
            }
            return true;
        } finally {
            for (Connection c : connections) {
                c.close();
            }
        }
    }

    private static long sum(Connection c) throws SQLException {
        try (Statement s = c.createStatement(); ResultSet r = s.executeQuery("SELECT SUM(BAL) FROM ACC")) {
            r.next();
            return r.getLong(1);
        }
    }

    private static long percentile(long[] sorted, double p) {
        if (sorted.length == 0) {
            return 0;
        }
        int at = (int) Math.ceil(p * sorted.length) - 1;
        return sorted[Math.max(0, Math.min(sorted.length - 1, at))];
    }

    private static String millis(long nanos) {
        return String.format(Locale.ROOT, "%.2f ms", nanos / 1e6);
    }
}
