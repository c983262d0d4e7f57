// Numbers through the driver while the process's locale writes a comma as
// its decimal mark. The JVM sets the C library's locale from LC_ALL, and the
// engine's texts of numbers go into stored records, index keys and values:
// none may carry a comma, and none may be misread.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;

import java.math.BigDecimal;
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
import java.util.Locale;

public final class JdbcCommaLocaleTest {
    private JdbcCommaLocaleTest() {}

    public static void main(String[] args) throws Exception {
        // The JVM takes its default locale from the same setlocale call that
        // sets the C library's: a German one here means the comma is in effect.
        if (!Locale.getDefault().getLanguage().equals("de")) {
            System.err.println("FAILED: run with a German locale (LC_ALL=de_DE.UTF-8), got " + Locale.getDefault());
            System.exit(1);
        }
        Path dir = Files.createTempDirectory("jdbccomma");
        try {
            storedAndRead(dir);
            reopened(dir);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcCommaLocaleTest");
    }

    static final String QUERY = "SELECT K, N, F, N * 2, F / 4 FROM L WHERE F > 2.0 AND F < 4.0 ORDER BY K";
    static final String[] EXPECTED = {"1 1.5 2.25 3 0.5625", "2 2.5 3.75 5 0.9375"};

    static void storedAndRead(Path dir) throws SQLException, java.io.IOException {
        try (Connection c = DriverManager.getConnection(JdbcExecutionTest.url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE L (K INTEGER, N NUMERIC(10,3) INDEX, F FLOAT INDEX)");
            c.setAutoCommit(false);
            try (PreparedStatement p = c.prepareStatement("INSERT INTO L (K, N, F) VALUES (?, ?, ?)")) {
                p.setInt(1, 1);
                p.setDouble(2, 1.5);
                p.setDouble(3, 2.25);
                p.executeUpdate();
            }
            s.executeUpdate("INSERT INTO L (K, N, F) VALUES (2, 2.5, 3.75)");
            s.executeUpdate("INSERT INTO L (K, N, F) SELECT 3, N / 4, F * 4 FROM L WHERE K = 1");
            // Read from the transaction's own changes, then from the files.
            checkEq(List.of(EXPECTED), rows(s, QUERY), "rows before the commit");
            c.commit();
            checkEq(List.of(EXPECTED), rows(s, QUERY), "rows after the commit");
            checkEq(List.of("3 0.375 9.0"), rows(s, "SELECT K, N, F FROM L WHERE N < 1.0 AND F = 9.0"),
                    "the computed row through both indexes");
            try (ResultSet r = s.executeQuery("SELECT N, F FROM L WHERE K = 1")) {
                check(r.next(), "row 1");
                checkEq(1.5, r.getDouble(1), "getDouble of the NUMERIC");
                checkEq(2.25, r.getDouble(2), "getDouble of the FLOAT");
                checkEq(0, new BigDecimal("1.5").compareTo(r.getBigDecimal(1)), "getBigDecimal of the NUMERIC");
            }
        }
        byte[] file = Files.readAllBytes(dir.resolve("l.dbf"));
        int headerLength = (file[8] & 0xff) | (file[9] & 0xff) << 8;
        String records = new String(file, headerLength, file.length - headerLength, java.nio.charset.StandardCharsets.ISO_8859_1);
        check(records.indexOf(',') < 0, "no comma in the stored records: " + records);
        check(records.contains(" 1.5 ") && records.contains(" 2.25 ") && records.contains(" 0.375 "), "the stored records carry points: " + records);
    }

    // A new connection reads the files (and their indexes) written above.
    static void reopened(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(JdbcExecutionTest.url(dir)); Statement s = c.createStatement()) {
            checkEq(List.of(EXPECTED), rows(s, QUERY), "rows read back by a new connection");
        }
    }

    static List<String> rows(Statement s, String query) throws SQLException {
        List<String> rows = new ArrayList<>();
        try (ResultSet r = s.executeQuery(query)) {
            int columns = r.getMetaData().getColumnCount();
            while (r.next()) {
                StringBuilder row = new StringBuilder();
                for (int i = 1; i <= columns; i++) {
                    if (i > 1) row.append(' ');
                    Object value = r.getObject(i);
                    row.append(value instanceof BigDecimal ? ((BigDecimal) value).stripTrailingZeros().toPlainString()
                                                           : String.valueOf(value));
                }
                rows.add(row.toString());
            }
        }
        return rows;
    }
}
