// The execution natives from a real JVM, through java.sql only, over the
// engine library itself: connecting (and the refusals), statements run for
// their transaction effect, error chains with their SQLSTATE after which the
// connection serves on, prepared statements, and the recovery state of a
// directory (810 on connect until recover). Run with -Xcheck:jni.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.failure;
import static com.loma.sql.Checks.stateOf;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.Arrays;

public final class JdbcExecutionTest {
    private JdbcExecutionTest() {}

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbcexec");
        try {
            transactionStatements(dir);
            errorChains(dir);
            preparedStatements(dir);
            dirtyRecoveryFile(Files.createTempDirectory(dir, "dirty"));
        } finally {
            deleteTree(dir);
        }
        Checks.finish("JdbcExecutionTest");
    }

    static void transactionStatements(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            check(c.getAutoCommit(), "auto-commit starts on");
            // BEGIN switches auto-commit off; COMMIT and ROLLBACK end the transaction.
            String[][] runs = {
                {"BEGIN TRANSACTION", "false"},
                {"COMMIT", "false"},
                {"ROLLBACK", "false"},
            };
            for (String[] run : runs) {
                checkEq(false, s.execute(run[0]), run[0] + " gives no result set");
                checkEq(Boolean.valueOf(run[1]), c.getAutoCommit(), "auto-commit after " + run[0]);
            }
            c.setAutoCommit(true);
            check(c.getAutoCommit(), "auto-commit switched back on");
            c.commit();
            c.rollback();
            checkEq(0, s.executeUpdate("COMMIT"), "update count of COMMIT");
        }
    }

    static void errorChains(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            String[][] bad = {
                // text, SQLSTATE of the first error
                {"SELEKT 1", "42W04"},
                {"COMMIT COMMIT", "42W04"},
            };
            for (String[] b : bad) {
                try {
                    s.execute(b[0]);
                    check(false, b[0] + " fails");
                } catch (SQLException e) {
                    checkEq(b[1], e.getSQLState(), "SQLSTATE of " + b[0]);
                    check(e.getErrorCode() == -131, b[0] + " error code " + e.getErrorCode());
                }
                // The connection serves on.
                checkEq(false, s.execute("COMMIT"), "COMMIT after " + b[0]);
            }
            checkEq("22021", stateOf(() -> s.execute("COMMIT \u20ac")), "text the code page cannot hold");
            checkEq("0A000", stateOf(() -> c.prepareCall("COMMIT")), "no callable statements");
            s.close();
            check(!"none".equals(stateOf(() -> s.execute("COMMIT"))), "a closed statement refuses to run");
        }
        try {
            DriverManager.getConnection("jdbc:odbc:loma:");
            check(false, "a URL without a directory is refused");
        } catch (SQLException e) {
            checkEq("08001", e.getSQLState(), "URL without a directory");
        }
    }

    static void preparedStatements(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir))) {
            try (PreparedStatement p = c.prepareStatement("COMMIT")) {
                // Without placeholders every setter is refused with the index named.
                String refused = failure(() -> {
                    p.setInt(1, 5);
                    return null;
                });
                check(refused.startsWith("-159 42W13 illegal column number 1"), "setInt(1) on no placeholder: " + refused);
                // Each run after the first parses the text again.
                for (int i = 0; i < 3; i++) {
                    p.clearParameters();
                    checkEq(false, p.execute(), "prepared COMMIT run " + i);
                }
            }
            checkEq("42W04", stateOf(() -> c.prepareStatement("COMMIT ?")), "a text that does not parse is not prepared");
        }
    }

    // A log whose header says it holds blocks that never reached the disk: the
    // directory needs recovery until recover has looked at it and cleared it.
    static void dirtyRecoveryFile(Path dir) throws Exception {
        byte[] header = new byte[32];
        Arrays.fill(header, 0, 24, (byte) 0xFF);
        header[31] = 64;  // a log of 64 bytes, of which none is there
        Files.write(dir.resolve("sql00001.rcv"), header);
        for (int i = 0; i < 2; i++) {
            String refused = failure(() -> DriverManager.getConnection(url(dir)));
            check(refused.startsWith("810 "), "connect " + i + " to a directory needing recovery: " + refused);
        }
        Driver driver = (Driver) DriverManager.getDriver(url(dir));
        check(driver.recover(url(dir)), "recover");
        try (Connection c = DriverManager.getConnection(url(dir))) {
            check(!c.isClosed(), "connect after recover");
        }
    }

    static void deleteTree(Path dir) throws IOException {
        try (var paths = Files.walk(dir)) {
            paths.sorted((a, b) -> b.compareTo(a)).forEach(p -> p.toFile().delete());
        }
    }
}
