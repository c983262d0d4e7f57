// The work measured on one engine's connection: the table BENCH of `rows`
// rows (ID 1..rows, GRP = ID % 100, AMOUNT and NAME derived from ID, an index
// on ID) and the four cases, each through prepared statements. Every case
// returns a checksum of what it read so that the engines can be checked to
// agree; the insert case writes into BENCH_NEW (same shape) with one commit
// per row, its keys continuing from run to run. The point selects and the
// ranges of 1,000 keys also run from 2, 4 and 8 threads at once, each on a
// connection of its own (as the users of a connection pool do), the
// statements of a run shared among them. So does insert+commit, each thread
// on its own connection, (own) each into a table of its own (BENCH_T1 ..)
// or (shared) all into BENCH_SHARED, the commits of a run shared among them.
package jdbcbench;

import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;

final class Workload {
    static final String[] CASES = {"point select", "insert+commit", "scan", "GROUP BY", "point sel 2 thr",
                                   "point sel 4 thr", "point sel 8 thr", "range 1000", "range 2 thr",
                                   "range 4 thr", "range 8 thr", "commit 2 thr own", "commit 4 thr own",
                                   "commit 8 thr own", "commit 1 thr shared", "commit 2 thr shared",
                                   "commit 4 thr shared", "commit 8 thr shared"};
    /** The threads of each case: more than one for the cases of threads at once. */
    static final int[] THREADS = {1, 1, 1, 1, 2, 4, 8, 1, 2, 4, 8, 2, 4, 8, 1, 2, 4, 8};
    /** The first case of commits from threads at once, and the first of those into one shared table. */
    static final int FIRST_COMMITS = 11;
    static final int FIRST_SHARED = 14;
    static final int MAX_THREADS = 8;
    /** The keys of one range. */
    static final int RANGE_KEYS = 1000;

    /** Whether case `which` reads ranges of keys. */
    static boolean isRange(int which) {
        return which >= 7 && which < FIRST_COMMITS;
    }

    private final Peer peer;
    private final Connection connection;
    private final int rows;
    private final PreparedStatement point;
    private final PreparedStatement range;
    private final PreparedStatement insert;
    private final PreparedStatement scan;
    private final PreparedStatement group;
    private final Statement plain;
    private int nextKey;               // the next key the insert case writes
    private final List<Connection> threadConnections = new ArrayList<>();  // made on first use
    private final List<PreparedStatement> threadPoints = new ArrayList<>();
    private final List<PreparedStatement> threadRanges = new ArrayList<>();
    private final List<Connection> committers = new ArrayList<>();  // made on first use
    private final List<PreparedStatement> ownInserts = new ArrayList<>();
    private final List<PreparedStatement> sharedInserts = new ArrayList<>();
    private final List<Statement> committerPlain = new ArrayList<>();
    private final java.util.concurrent.atomic.AtomicInteger nextShared = new java.util.concurrent.atomic.AtomicInteger(1);
    private final int[] nextOwn = new int[MAX_THREADS];  // the last key of each thread's own table

    Workload(Peer peer, Connection connection, int rows) throws SQLException {
        this.peer = peer;
        this.connection = connection;
        this.rows = rows;
        this.nextKey = rows + 1;
        point = connection.prepareStatement(POINT);
        range = connection.prepareStatement(RANGE);
        insert = connection.prepareStatement("INSERT INTO BENCH_NEW (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)");
        scan = connection.prepareStatement("SELECT ID, GRP, AMOUNT, NAME FROM BENCH");
        group = connection.prepareStatement("SELECT GRP, COUNT(*), SUM(AMOUNT) FROM BENCH GROUP BY GRP");
        plain = connection.createStatement();
    }

    private static final String POINT = "SELECT AMOUNT, NAME FROM BENCH WHERE ID = ?";
    private static final String RANGE = "SELECT ID, AMOUNT FROM BENCH WHERE ID BETWEEN ? AND ?";

    static int amountOf(int id) {
        return (int) ((id * 7919L) % 1000);
    }

    static String nameOf(int id) {
        return "K" + ((id * 31L) % 1000003);
    }

    /** Creates BENCH and BENCH_NEW and fills BENCH in one transaction. */
    static void load(Peer peer, Connection c, int rows) throws SQLException {
        peer.createTable(c, "BENCH");
        peer.createTable(c, "BENCH_NEW");
        peer.createTable(c, "BENCH_SHARED");
        for (int t = 1; t <= MAX_THREADS; t++) {
            peer.createTable(c, "BENCH_T" + t);
        }
        c.setAutoCommit(false);
        try (PreparedStatement s = c.prepareStatement("INSERT INTO BENCH (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)")) {
            for (int id = 1; id <= rows; id++) {
                bind(s, id);
                s.executeUpdate();
            }
        }
        c.commit();
        c.setAutoCommit(true);
    }

    private static void bind(PreparedStatement s, int id) throws SQLException {
        s.setInt(1, id);
        s.setInt(2, id % 100);
        s.setInt(3, amountOf(id));
        s.setString(4, nameOf(id));
    }

    /** Runs case `which` `ops` times; answers its checksum. */
    long run(int which, int ops, long seed) throws SQLException {
        switch (which) {
            case 0: return pointSelects(point, ops, seed);
            case 1: return insertCommits(ops);
            case 2: return scans(ops);
            case 3: return groups(ops);
            case 7: return ranges(range, ops, seed);
            default:
                if (which >= FIRST_COMMITS) {
                    return commitsAtOnce(THREADS[which], which >= FIRST_SHARED, ops);
                }
                return atOnce(THREADS[which], ops, seed, isRange(which));
        }
    }

    /** Runs each task on a thread of its own, all started together; rethrows the first failure. */
    private static void runTogether(List<java.util.concurrent.Callable<Void>> tasks) throws SQLException {
        SQLException[] failures = new SQLException[tasks.size()];
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> running = new ArrayList<>();
        for (int t = 0; t < tasks.size(); t++) {
            final int index = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    tasks.get(index).call();
                } catch (SQLException e) {
                    failures[index] = e;
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                } catch (Exception e) {
                    failures[index] = new SQLException(e);
                }
            });
            thread.start();
            running.add(thread);
        }
        start.countDown();
        for (Thread thread : running) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new SQLException("interrupted", e);
            }
        }
        for (SQLException failure : failures) {
            if (failure != null) {
                throw failure;
            }
        }
    }

    /**
     * The ops insert+commits shared among `threads` threads, each on its own
     * connection (auto-commit off), into a table of its own or all into one;
     * answers ops.
     */
    private long commitsAtOnce(int threads, boolean shared, int ops) throws SQLException {
        while (committers.size() < threads) {
            Connection c = peer.connect();
            c.setAutoCommit(false);
            committers.add(c);
            ownInserts.add(c.prepareStatement("INSERT INTO BENCH_T" + committers.size()
                                              + " (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)"));
            sharedInserts.add(c.prepareStatement("INSERT INTO BENCH_SHARED (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)"));
            committerPlain.add(c.createStatement());
        }
        List<java.util.concurrent.Callable<Void>> tasks = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int index = t;
            final int share = ops / threads + (t < ops % threads ? 1 : 0);
            tasks.add(() -> {
                PreparedStatement insert = (shared ? sharedInserts : ownInserts).get(index);
                for (int i = 0; i < share; i++) {
                    bind(insert, shared ? nextShared.getAndIncrement() : ++nextOwn[index]);
                    insert.executeUpdate();
                    committers.get(index).commit();
                    if (peer.afterCommit != null) {
                        committerPlain.get(index).execute(peer.afterCommit);
                    }
                }
                return null;
            });
        }
        runTogether(tasks);
        return ops;
    }

    /** What the commit cases of threads at once wrote: row count and key sum of the shared and own tables. */
    long committedChecksum() throws SQLException {
        long sum = 0;
        for (int t = 0; t <= MAX_THREADS; t++) {
            String table = t == 0 ? "BENCH_SHARED" : "BENCH_T" + t;
            try (ResultSet r = plain.executeQuery("SELECT COUNT(*), SUM(ID) FROM " + table)) {
                r.next();
                sum = mix(mix(sum, r.getLong(1)), r.getLong(2));
            }
        }
        return sum;
    }

    /**
     * The ops point selects (or ranges) shared among `threads` threads, each
     * on its own connection, started together; the checksum mixes the
     * threads' in order.
     */
    private long atOnce(int threads, int ops, long seed, boolean ranges) throws SQLException {
        while (threadPoints.size() < threads) {
            Connection c = peer.connect();
            threadConnections.add(c);
            threadPoints.add(c.prepareStatement(POINT));
            threadRanges.add(c.prepareStatement(RANGE));
        }
        long[] sums = new long[threads];
        List<java.util.concurrent.Callable<Void>> tasks = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int index = t;
            final int share = ops / threads + (t < ops % threads ? 1 : 0);
            tasks.add(() -> {
                long threadSeed = seed * 31 + index;
                sums[index] = ranges ? ranges(threadRanges.get(index), share, threadSeed)
                                     : pointSelects(threadPoints.get(index), share, threadSeed);
                return null;
            });
        }
        runTogether(tasks);
        long sum = 0;
        for (int t = 0; t < threads; t++) {
            sum = mix(sum, sums[t]);
        }
        return sum;
    }

    private static long mix(long sum, long value) {
        return sum * 1_000_003L + value;
    }

    private long pointSelects(PreparedStatement point, int ops, long seed) throws SQLException {
        long sum = 0;
        long state = seed;
        for (int i = 0; i < ops; i++) {
            state = state * 6364136223846793005L + 1442695040888963407L;
            int id = 1 + (int) ((state >>> 33) % rows);
            point.setInt(1, id);
            try (ResultSet r = point.executeQuery()) {
                while (r.next()) {
                    sum = mix(sum, r.getInt(1));
                    sum = mix(sum, r.getString(2).trim().hashCode());
                }
            }
        }
        return sum;
    }

    /** Ranges of RANGE_KEYS keys from a random first key; the checksum sums what they read. */
    private long ranges(PreparedStatement range, int ops, long seed) throws SQLException {
        long sum = 0;
        long state = seed;
        for (int i = 0; i < ops; i++) {
            state = state * 6364136223846793005L + 1442695040888963407L;
            int first = 1 + (int) ((state >>> 33) % Math.max(1, rows - RANGE_KEYS + 1));
            range.setInt(1, first);
            range.setInt(2, first + RANGE_KEYS - 1);
            long part = 0;
            try (ResultSet r = range.executeQuery()) {
                while (r.next()) {
                    part += r.getInt(1) * 31L + r.getInt(2);
                }
            }
            sum = mix(sum, part);
        }
        return sum;
    }

    private long insertCommits(int ops) throws SQLException {
        connection.setAutoCommit(false);
        try {
            for (int i = 0; i < ops; i++) {
                bind(insert, nextKey++);
                insert.executeUpdate();
                connection.commit();
                if (peer.afterCommit != null) {
                    plain.execute(peer.afterCommit);
                }
            }
        } finally {
            connection.setAutoCommit(true);
        }
        return ops;
    }

    /** The checksum of everything the insert case wrote (read once, at the end). */
    long insertedChecksum() throws SQLException {
        try (ResultSet r = plain.executeQuery("SELECT COUNT(*), SUM(AMOUNT), MAX(ID) FROM BENCH_NEW")) {
            r.next();
            return mix(mix(r.getLong(1), r.getLong(2)), r.getLong(3));
        }
    }

    private long scans(int ops) throws SQLException {
        long sum = 0;
        for (int i = 0; i < ops; i++) {
            try (ResultSet r = scan.executeQuery()) {
                while (r.next()) {
                    sum += r.getInt(1) * 31L + r.getInt(2) * 7L + r.getInt(3) + r.getString(4).trim().length();
                }
            }
        }
        return sum;
    }

    private long groups(int ops) throws SQLException {
        long sum = 0;
        for (int i = 0; i < ops; i++) {
            try (ResultSet r = group.executeQuery()) {
                while (r.next()) {
                    sum += r.getInt(1) * 1_000_003L + r.getLong(2) * 1009L + r.getLong(3);
                }
            }
        }
        return sum;
    }

    void close() throws SQLException {
        point.close();
        range.close();
        insert.close();
        scan.close();
        group.close();
        plain.close();
        for (PreparedStatement s : threadPoints) {
            s.close();
        }
        for (PreparedStatement s : threadRanges) {
            s.close();
        }
        for (Connection c : threadConnections) {
            c.close();
        }
        for (int t = 0; t < committers.size(); t++) {
            ownInserts.get(t).close();
            sharedInserts.get(t).close();
            committerPlain.get(t).close();
            committers.get(t).close();
        }
    }
}
