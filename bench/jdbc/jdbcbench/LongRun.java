// A long run of this driver alone, as a pooled application leaves it: a
// million mixed statements (--statements) on four connections (--connections),
// one thread each, every connection with a table of its own (ID with an
// index, V, 1,000 rows) and auto-commit off, committing every 50 statements.
// The mix: point queries through a prepared statement the connection keeps,
// a range of 100 rows read and closed, an UPDATE through a statement made
// and closed for it, an INSERT and a DELETE of a row that comes and goes;
// and some that are never closed: one statement in 10 is a query of 10 rows
// made on a new statement whose result set is read in part and dropped, one
// in 25 a prepared query of 6 rows dropped likewise, one in 50 an UPDATE on
// a new statement dropped after its run. Prints, after every 100,000 statements (--every),
// the engine heap (SQL.getBytesUsed), the process's resident memory (VmRSS
// of /proc/self/status, the JVM's own heap included), the Java heap in use
// and the statements a second since the last line; at the end the same
// after the connections closed.
package jdbcbench;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.SplittableRandom;
import java.util.concurrent.atomic.AtomicLong;

public final class LongRun {
    static final int ROWS = 1000;
    static final int COMMIT_EVERY = 50;

    private final String url;
    private final long statements;
    private final long every;
    private final AtomicLong done = new AtomicLong();
    private final Object printing = new Object();
    private long lastReport;
    private long lastNanos;
    private final long start = System.nanoTime();

    LongRun(String url, long statements, long every) {
        this.url = url;
        this.statements = statements;
        this.every = every;
        this.lastNanos = start;
    }

    public static void main(String[] args) throws Exception {
        Path dir = null;
        long statements = 1_000_000;
        long every = 100_000;
        int connections = 4;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--dir": dir = Paths.get(args[++i]); break;
                case "--statements": statements = Long.parseLong(args[++i]); break;
                case "--every": every = Long.parseLong(args[++i]); break;
                case "--connections": connections = Integer.parseInt(args[++i]); break;
                default: throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        if (dir == null) {
            dir = Files.createTempDirectory("longrun");
        }
        new LongRun("jdbc:odbc:loma:" + dir, statements, every).run(connections);
    }

    void run(int connections) throws Exception {
        System.out.println("statements  engine heap  resident  Java heap  statements/s");
        report(0, true);
        List<Thread> threads = new ArrayList<>();
        List<Throwable> failures = new ArrayList<>();
        for (int n = 0; n < connections; n++) {
            final int index = n;
            Thread t = new Thread(() -> {
                try {
                    work(index);
                } catch (Throwable e) {
                    synchronized (failures) {
                        failures.add(e);
                    }
                }
            }, "long run " + n);
            threads.add(t);
            t.start();
        }
        for (Thread t : threads) {
            t.join();
        }
        if (!failures.isEmpty()) {
            failures.get(0).printStackTrace();
            System.exit(1);
        }
        System.gc();
        Thread.sleep(500);
        System.out.println("connections closed:");
        report(Math.min(done.get(), statements), true);
    }

    /** One connection's share of the statements. */
    void work(int index) throws SQLException {
        String table = "LR" + index;
        try (Connection c = DriverManager.getConnection(url)) {
            try (Statement s = c.createStatement()) {
                s.executeUpdate("CREATE TABLE " + table + " (ID INTEGER INDEX, V INTEGER, W CHAR(40))");
                c.setAutoCommit(false);
                for (int id = 0; id < ROWS; id++) {
                    s.executeUpdate("INSERT INTO " + table + " (ID, V, W) VALUES (" + id + ", 0, 'row " + id + "')");
                }
                c.commit();
            }
            SplittableRandom random = new SplittableRandom(index);
            try (PreparedStatement point = c.prepareStatement("SELECT V, W FROM " + table + " WHERE ID = ?")) {
                long mine = 0;
                while (true) {
                    long n = done.incrementAndGet();
                    if (n > statements) {
                        break;
                    }
                    one(c, table, point, random, n);
                    if (++mine % COMMIT_EVERY == 0) {
                        c.commit();
                    }
                    if (n % every == 0) {
                        report(n, false);
                    }
                }
                c.commit();
            }
        }
    }

    /** Statement n of the run. */
    static void one(Connection c, String table, PreparedStatement point, SplittableRandom random, long n)
            throws SQLException {
        int id = random.nextInt(ROWS);
        if (n % 10 == 0) {
            ResultSet left = c.createStatement().executeQuery("SELECT ID, W FROM " + table + " WHERE ID >= " + id
                                                              + " AND ID < " + (id + 10));
            left.next();
            left.next();
            return;
        }
        if (n % 25 == 1) {
            PreparedStatement left = c.prepareStatement("SELECT W FROM " + table + " WHERE ID BETWEEN ? AND ?");
            left.setInt(1, id);
            left.setInt(2, id + 5);
            left.executeQuery().next();
            return;
        }
        if (n % 50 == 3) {
            c.createStatement().executeUpdate("UPDATE " + table + " SET V = V + 1 WHERE ID = " + id);
            return;
        }
        switch ((int) (n % 7)) {
            case 0:
            case 1:
            case 2:
                point.setInt(1, id);
                try (ResultSet r = point.executeQuery()) {
                    r.next();
                }
                return;
            case 3:
                try (Statement s = c.createStatement();
                     ResultSet r = s.executeQuery("SELECT ID, V FROM " + table + " WHERE ID >= " + id + " AND ID < "
                                                  + (id + 100))) {
                    while (r.next()) {
                        r.getInt(2);
                    }
                }
                return;
            case 4:
                try (Statement s = c.createStatement()) {
                    s.executeUpdate("UPDATE " + table + " SET V = V + 1 WHERE ID = " + id);
                }
                return;
            case 5:
                try (Statement s = c.createStatement()) {
                    s.executeUpdate("INSERT INTO " + table + " (ID, V, W) VALUES (" + (ROWS + id) + ", 1, 'extra')");
                }
                return;
            default:
                try (Statement s = c.createStatement()) {
                    s.executeUpdate("DELETE FROM " + table + " WHERE ID >= " + ROWS);
                }
        }
    }

    void report(long n, boolean always) {
        synchronized (printing) {
            if (!always && n <= lastReport) {
                return;
            }
            long now = System.nanoTime();
            double rate = n > lastReport ? (n - lastReport) / ((now - lastNanos) / 1e9) : 0;
            lastReport = Math.max(lastReport, n);
            lastNanos = now;
            Runtime rt = Runtime.getRuntime();
            long javaHeap = rt.totalMemory() - rt.freeMemory();
            System.out.println(String.format(Locale.ROOT, "%10d  %8.1f MB  %5.0f MB  %6.0f MB  %12.0f", n,
                                             engineHeapBytes() / 1048576.0, residentKB() / 1024.0,
                                             javaHeap / 1048576.0, rate));
        }
    }

    /**
     * The engine heap's bytes in use (SQL.getBytesUsed, an unsigned count),
     * found by reflection: the program compiles against the JDK alone.
     */
    static long engineHeapBytes() {
        try {
            Object used = Class.forName("com.loma.sql.SQL").getMethod("getBytesUsed").invoke(null);
            return Integer.toUnsignedLong((Integer) used);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("the engine's classes are not on the class path", e);
        }
    }

    /** VmRSS of this process in kilobytes, or -1 where /proc has none. */
    static long residentKB() {
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", ""));
                }
            }
        } catch (Exception e) {
            // no /proc: no figure
        }
        return -1;
    }
}
