// The engine heap as java.sql uses it, measured by SQL.getBytesUsed, over
// the engine library itself: statements, prepared statements and result
// sets never closed that the application no longer reaches are let go;
// what it still reaches (directly, through a result set, through a result
// set's metadata, through its own run) stays usable however often the
// collector runs; a connection closed with thousands of them left open
// leaves the heap as it was before the connection opened; a statement whose
// rows would take the heap past its limit (SQL.setHeapLimitKB) fails with
// 824 (53200), its transaction rolled back, the connection serving on.
// Run with -Xcheck:jni.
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

public final class JdbcEngineHeapTest {
    private JdbcEngineHeapTest() {}

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbcheap");
        try {
            try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
                s.executeUpdate("CREATE TABLE LK (ID INTEGER, V CHAR(10))");
                for (int id = 1; id <= 100; id++) {
                    s.executeUpdate("INSERT INTO LK (ID, V) VALUES (" + id + ", 'v" + id + "')");
                }
            }
            aClosedConnectionGivesBackAll(dir);  // first: before anything else made thousands of handles
            unreachedObjectsAreLetGo(dir);
            reachedObjectsStay(dir);
            aStatementPastTheHeapLimitFails(dir);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcEngineHeapTest");
    }

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    /** Lets the collector find what nobody reaches and the cleaner let go of it. */
    static void collect() throws InterruptedException {
        for (int i = 0; i < 3; i++) {
            System.gc();
            Thread.sleep(30);
        }
    }

    /** The engine heap's bytes in use once collecting changes them no more. */
    static long steady() throws InterruptedException {
        long bytes = SQL.getBytesUsed();
        for (int i = 0; i < 50; i++) {
            collect();
            long now = SQL.getBytesUsed();
            if (now == bytes) {
                break;
            }
            bytes = now;
        }
        return bytes;
    }

    /**
     * The engine heap's bytes in use once they have come down to target, or
     * after a few seconds of collecting: the cleaner lets go on its own
     * thread, some time after a collection found the objects.
     */
    static long settled(long target) throws InterruptedException {
        long bytes = SQL.getBytesUsed();
        for (int i = 0; i < 100 && bytes > target; i++) {
            collect();
            bytes = SQL.getBytesUsed();
        }
        return bytes;
    }

    /**
     * Statements of every kind run and dropped without a close: n plain
     * statements run for a change, n for a query whose result set is read
     * in part, n prepared queries likewise.
     */
    static void leaveOpen(Connection c, int n) throws SQLException {
        for (int i = 0; i < n; i++) {
            c.createStatement().executeUpdate("UPDATE LK SET V = 'u' WHERE ID = 1");
            ResultSet r = c.createStatement().executeQuery("SELECT ID, V FROM LK WHERE ID < 20");
            r.next();
            PreparedStatement p = c.prepareStatement("SELECT V FROM LK WHERE ID = ?");
            p.setInt(1, 1 + i % 100);
            p.executeQuery().next();
        }
    }

    static void unreachedObjectsAreLetGo(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir))) {
            c.setAutoCommit(false);  // the changes wait for no disk
            leaveOpen(c, 20);        // what the first runs of each kind make once
            long before = steady();
            leaveOpen(c, 250);
            long held = SQL.getBytesUsed() - before;
            check(held > 500_000, "the statements left open hold the engine heap: " + held + " bytes");
            // The connection's list of its statements keeps the room it grew
            // to (an array for 750 of them, 8 KB) until the connection closes.
            long room = 32768;
            long after = settled(before + room);
            check(after <= before + room, "engine heap after the unreached statements were collected: "
                  + (after - before) + " bytes more than before them, " + held + " while they were reached");
            c.rollback();
        }
    }

    /** Rows of a query on a statement whose only holder is its own run, the collector running meanwhile. */
    static int countCollectingMidRun(Connection c) throws SQLException {
        JdbcStatement s = c.createStatement().unwrap(JdbcStatement.class);
        int[] reports = {0};
        s.setProgressIndicator(percent -> {
            if (reports[0]++ < 3) {
                try {
                    collect();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        });
        ResultSet r = s.executeQuery("SELECT P.ID FROM LK P, LK Q WHERE P.ID < 50");
        int rows = 0;
        while (r.next()) {
            rows++;
        }
        check(reports[0] > 0, "the run reported progress");
        return rows;
    }

    static void reachedObjectsStay(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir))) {
            ResultSet onlyResult = c.createStatement().executeQuery("SELECT ID, V FROM LK WHERE ID <= 3 ORDER BY ID");
            java.sql.ResultSetMetaData onlyDescription =
                c.createStatement().executeQuery("SELECT ID, V FROM LK").getMetaData();
            PreparedStatement onlyPrepared = c.prepareStatement("SELECT V FROM LK WHERE ID = ?");
            leaveOpen(c, 50);  // garbage for the cleaner meanwhile
            collect();
            collect();
            StringBuilder rows = new StringBuilder();
            while (onlyResult.next()) {
                rows.append(onlyResult.getInt(1)).append(onlyResult.getString(2).trim()).append(' ');
            }
            checkEq("1v1 2v2 3v3 ", rows.toString(), "rows of a result set whose statement only it reaches");
            checkEq(false, onlyResult.getStatement().isClosed(), "its statement");
            checkEq(2, onlyDescription.getColumnCount(), "columns of metadata whose result set only it reaches");
            checkEq("V", onlyDescription.getColumnName(2), "a column's name");
            onlyPrepared.setInt(1, 7);
            try (ResultSet r = onlyPrepared.executeQuery()) {
                check(r.next(), "a prepared statement reached the whole time runs");
                checkEq("v7", r.getString(1).trim(), "its row");
            }
            checkEq(49 * 100, countCollectingMidRun(c), "rows of a run the collector ran in");
            onlyResult.close();
            onlyPrepared.close();
        }
    }

    /** The SQLException of the action, or null when it throws none. */
    static SQLException thrown(Checks.Action action) {
        try {
            action.run();
            return null;
        } catch (SQLException e) {
            return e;
        } catch (Exception e) {
            throw new AssertionError(e);
        }
    }

    static void aStatementPastTheHeapLimitFails(Path dir) throws Exception {
        // 512 MiB in a 32-bit process, 1.5 GiB in a 64-bit one.
        int defaultKB = "32".equals(System.getProperty("sun.arch.data.model")) ? 524288 : 1572864;
        checkEq(defaultKB, SQL.getHeapLimitKB(), "the limit unless set");
        int[][] limits = {{0, 1024}, {-5, 1024}, {1500, 1500}, {Integer.MAX_VALUE, 4194303}};
        for (int[] l : limits) {
            SQL.setHeapLimitKB(l[0]);
            checkEq(l[1], SQL.getHeapLimitKB(), "limit asked as " + l[0]);
        }
        SQL.setHeapLimitKB(defaultKB);
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            // 51,200 rows of about 100 bytes.
            s.executeUpdate("CREATE TABLE BIG (K INTEGER, V CHAR(100))");
            for (int k = 0; k < 100; k++) {
                s.executeUpdate("INSERT INTO BIG (K, V) VALUES (" + k + ", '" + "t".repeat(90) + k + "')");
            }
            for (int rows = 100; rows < 51200; rows *= 2) {
                s.executeUpdate("INSERT INTO BIG (K, V) SELECT K + " + rows + ", V FROM BIG");
            }
            c.setAutoCommit(false);
            s.executeUpdate("INSERT INTO LK (ID, V) VALUES (1000, 'gone')");
            PreparedStatement p = c.prepareStatement("SELECT K, V FROM BIG WHERE K >= ? ORDER BY V, K");
            p.setInt(1, 0);
            // A megabyte above what is in use once the cleaner is done.
            int limitKB = (int) (steady() / 1024) + 1024;
            SQL.setHeapLimitKB(limitKB);
            try {
                Checks.Action[] runs = {
                    () -> s.executeQuery("SELECT K, V FROM BIG"),
                    p::executeQuery,
                    () -> s.executeUpdate("UPDATE BIG SET K = K + 1"),
                };
                for (Checks.Action run : runs) {
                    SQLException e = thrown(run);
                    check(e != null, "a statement past the limit fails");
                    if (e == null) {
                        continue;
                    }
                    checkEq(824, e.getErrorCode(), "its code");
                    checkEq("53200", e.getSQLState(), "its SQLSTATE");
                    check(e.getMessage().contains("limit of " + limitKB + " KB"), "it names the limit: " + e.getMessage());
                    checkEq(null, e.getNextException(), "the one error");
                    // The transaction rolled back; the connection serves on under the limit.
                    try (ResultSet r = s.executeQuery("SELECT COUNT(*) FROM LK WHERE ID = 1000")) {
                        check(r.next(), "a count");
                        checkEq(0, r.getInt(1), "the row of the transaction the failure rolled back");
                    }
                    s.executeUpdate("INSERT INTO LK (ID, V) VALUES (1000, 'gone')");
                }
            } finally {
                SQL.setHeapLimitKB(defaultKB);
            }
            c.rollback();
            p.setInt(1, 51190);
            int rows = 0;
            try (ResultSet r = p.executeQuery()) {
                while (r.next()) {
                    rows++;
                }
            }
            checkEq(10, rows, "the prepared query runs again");
            // Its last row, reached in one move: every row is there.
            try (Statement scrolling = c.createStatement(ResultSet.TYPE_SCROLL_INSENSITIVE, ResultSet.CONCUR_READ_ONLY);
                 ResultSet r = scrolling.executeQuery("SELECT K, V FROM BIG")) {
                check(r.last(), "a last row");
                checkEq(51200, r.getRow(), "the query runs under the default limit");
            }
            p.close();
        }
    }

    /** A connection with n statements of each kind left open, closed. */
    static void leaveOpenThenClose(Path dir, int n) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir))) {
            c.setAutoCommit(false);
            leaveOpen(c, n);
        }
    }

    static void aClosedConnectionGivesBackAll(Path dir) throws Exception {
        leaveOpenThenClose(dir, 20);  // what the first connection of each kind makes once
        long before = steady();
        leaveOpenThenClose(dir, 250);
        long after = settled(before);
        checkEq(before, after, "engine heap bytes before a connection opened and after it closed with 750"
                + " statements left open");
    }
}
