// The driver under Commons DBCP 2 when the pool removes an abandoned
// connection: the pool aborts it (Connection.abort, with no close after
// it). Its open transaction rolls back, its table lock goes at once, so that
// the next connection changes the table, and once the pool is closed the
// directory is free for another process. Only java.sql reaches the driver;
// the pool finds it by its URL through DriverManager.
package pool;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.Comparator;
import java.util.stream.Stream;
import org.apache.commons.dbcp2.BasicDataSource;

public final class AbandonedConnectionTest {
    private static int failures;

    /** A guard only: a statement waiting on the abandoned lock fails after it instead of hanging the test. */
    private static final int LOCK_GUARD_SECONDS = 20;

    private AbandonedConnectionTest() {}

    static void checkEq(Object expected, Object actual, String what) {
        if (expected == null ? actual != null : !expected.equals(actual)) {
            failures++;
            System.err.println("FAILED: " + what + ": expected <" + expected + "> got <" + actual + ">");
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("--child")) {
            System.out.println(childReads(Paths.get(args[1])));
            return;
        }
        Path dir = Files.createTempDirectory("jdbcdbcp");
        try {
            run(dir);
        } finally {
            try (Stream<Path> paths = Files.walk(dir)) {
                for (Path p : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                    Files.deleteIfExists(p);
                }
            } catch (IOException e) {
                System.err.println("cannot remove " + dir + ": " + e);
            }
        }
        if (failures > 0) {
            System.err.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("AbandonedConnectionTest passed");
    }

    static String note(Statement s) throws SQLException {
        try (ResultSet r = s.executeQuery("SELECT NOTE FROM HELD WHERE ID = 1")) {
            return r.next() ? r.getString(1).trim() : "no row";
        }
    }

    static void run(Path dir) throws Exception {
        BasicDataSource pool = new BasicDataSource();
        pool.setUrl("jdbc:odbc:loma:" + dir);
        pool.setMaxTotal(2);
        // Every connection lent out counts as abandoned at the next borrow.
        pool.setRemoveAbandonedOnBorrow(true);
        pool.setRemoveAbandonedTimeout(0);
        try {
            try (Connection c = pool.getConnection(); Statement s = c.createStatement()) {
                s.executeUpdate("CREATE TABLE HELD (ID INTEGER, NOTE CHAR(12))");
                s.executeUpdate("INSERT INTO HELD (ID, NOTE) VALUES (1, 'committed')");
            }
            Connection abandoned = pool.getConnection();
            abandoned.setAutoCommit(false);
            try (Statement s = abandoned.createStatement()) {
                s.executeUpdate("UPDATE HELD SET NOTE = 'abandoned' WHERE ID = 1");  // the table locked, never ended
            }
            try (Connection next = pool.getConnection(); Statement s = next.createStatement()) {
                checkEq(true, abandoned.isClosed(), "the abandoned connection is closed");
                s.setQueryTimeout(LOCK_GUARD_SECONDS);
                String seen;
                try {
                    seen = note(s);
                    s.executeUpdate("UPDATE HELD SET NOTE = 'next' WHERE ID = 1");
                    seen += ", " + note(s);
                } catch (SQLException e) {
                    seen = e.getSQLState() + " " + e.getMessage();
                }
                checkEq("committed, next", seen,
                        "the next connection reads the table (the abandoned change rolled back) and changes it");
            }
        } finally {
            pool.close();
        }
        checkEq("next", runChild(dir), "another process once the pool is closed");
    }

    // The child JVM: the note it reads, or the SQLSTATE its connect fails with.
    static String childReads(Path dir) {
        try (Connection c = DriverManager.getConnection("jdbc:odbc:loma:" + dir); Statement s = c.createStatement()) {
            return note(s);
        } catch (SQLException e) {
            return e.getSQLState();
        }
    }

    static String runChild(Path dir) throws IOException, InterruptedException {
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder builder = new ProcessBuilder(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
                                                    "-cp", System.getProperty("java.class.path"),
                                                    AbandonedConnectionTest.class.getName(), "--child", dir.toString());
        builder.redirectError(ProcessBuilder.Redirect.INHERIT);
        Process child = builder.start();
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
        int exit = child.waitFor();
        return exit == 0 ? out : "exit " + exit + ": " + out;
    }
}
