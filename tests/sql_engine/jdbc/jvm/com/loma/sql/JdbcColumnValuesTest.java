// Values in columns through java.sql, over the engine library itself:
//  - ALTER TABLE ... ALTER of a column, for every pair of the dialect's
//    types with values at their edges: each value the new definition holds
//    as the same value is kept, and one it does not hold refuses the
//    statement (-191, naming the value and the column) with the table left
//    as it was; a type of another family is refused as the statement is
//    read (-131). The column's own values stay exact through INDEX, the
//    same type and SET of the column itself.
//  - A number given to a number column as a literal, computed and bound
//    with setBigDecimal fits alike and is stored alike.
//  - An INSERT takes the place of a record its own transaction deleted,
//    which RESTORE then cannot bring back.
// Run with -Xcheck:jni.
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
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;

public final class JdbcColumnValuesTest {
    private JdbcColumnValuesTest() {}

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbccolumns");
        try (Connection c = DriverManager.getConnection(JdbcExecutionTest.url(dir)); Statement s = c.createStatement()) {
            alterOfEveryPairOfTypes(s);
            alterKeepsTheColumnsOwnValues(s);
            alterWithSetStoresAsAnUpdate(s);
            numbersAsLiteralsComputedAndBound(c, s);
            insertTakesThePlaceOfARecordItsTransactionDeleted(c, s);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcColumnValuesTest");
    }

    // ---- ALTER of a column --------------------------------------------------

    // "=": the value reads as before; "!": the ALTER is refused (-191) and
    // the table stays as it was; "?": refused as a type mismatch (-131);
    // another text: the value as it reads after the ALTER.
    static final String SAME = "=";
    static final String REFUSED = "!";
    static final String MISMATCH = "?";

    /** One family of types: the targets, then rows of a type, a value as written and its outcome per target. */
    static final class Family {
        final String[] targets;
        final String[][] rows;

        Family(String[] targets, String[][] rows) {
            this.targets = targets;
            this.rows = rows;
        }
    }

    static Family[] families() {
        String longText = "y".repeat(300);
        String longestRecordText = "z".repeat(254);
        String longBytes = "CAST('" + "AB".repeat(300) + "' AS BINARY(300))";
        String longestRecordBytes = "CAST('" + "CD".repeat(253) + "' AS BINARY(253))";
        return new Family[] {
            new Family(new String[] {"TINYINT", "SMALLINT", "INTEGER", "NUMERIC(12)", "NUMERIC(8,2)", "FLOAT"},
                new String[][] {
                    // Past 32 bits: an INTEGER holds ten places.
                    {"INTEGER", "2147483650", "!", "!", "=", "=", "!", "="},
                    {"INTEGER", "9999999999", "!", "!", "=", "=", "!", "="},
                    {"INTEGER", "-999999999", "!", "!", "=", "=", "!", "="},
                    // A fraction is kept as written, the point taking a place.
                    {"INTEGER", "2.5", "=", "=", "=", "=", "=", "="},
                    {"INTEGER", "-2.5", "!", "=", "=", "=", "=", "="},
                    {"INTEGER", "NULL", "=", "=", "=", "=", "=", "="},
                    {"SMALLINT", "99999", "!", "=", "=", "=", "=", "="},
                    {"SMALLINT", "-3.5", "!", "=", "=", "=", "=", "="},
                    {"TINYINT", "-99", "=", "=", "=", "=", "=", "="},
                    {"TINYINT", "0.5", "=", "=", "=", "=", "=", "="},
                    {"NUMERIC(12)", "99999999999", "!", "!", "!", "=", "!", "="},
                    {"NUMERIC(12)", "2147483650", "!", "!", "=", "=", "!", "="},
                    {"NUMERIC(8,2)", "-9999.99", "!", "!", "=", "=", "=", "="},
                    {"NUMERIC(8,2)", "0.05", "!", "=", "=", "=", "=", "="},
                    // Not rounded to the decimals of the new column.
                    {"NUMERIC(10,4)", "123456.7891", "!", "!", "!", "=", "!", "="},
                    {"FLOAT", "1.0E20", "!", "!", "!", "!", "!", "="},
                    {"FLOAT", "0.1", "=", "=", "=", "=", "=", "="},
                    {"FLOAT", "0.30000000000000004E0", "!", "!", "!", "!", "!", "="},
                    {"FLOAT", "-2.5E-10", "!", "!", "!", "!", "!", "="},
                    {"FLOAT", "12345.5", "!", "!", "=", "=", "=", "="},
                }),
            new Family(new String[] {"CHAR(5)", "CHAR(254)", "VARCHAR(300)", "TEXT"},
                new String[][] {
                    {"CHAR(10)", "'abcdefghij'", "!", "=", "=", "="},
                    {"CHAR(254)", "'" + longestRecordText + "'", "!", "=", "=", "="},
                    {"VARCHAR(300)", "'" + longText + "'", "!", "!", "=", "="},
                    // A CHAR column holds no blanks at either end, as an INSERT stores it.
                    {"VARCHAR(300)", "'  ab  '", "ab", "ab", "=", "="},
                    {"TEXT", "'12345'", "=", "=", "=", "="},
                    {"CHAR(10)", "NULL", "=", "=", "=", "="},
                }),
            new Family(new String[] {"DATE", "TIME", "TIMESTAMP"},
                new String[][] {
                    {"DATE", "{d '1000-01-01'}", "=", "!", "1000-01-01 00:00:00"},
                    {"DATE", "{d '9999-12-31'}", "=", "!", "9999-12-31 00:00:00"},
                    {"TIMESTAMP", "{ts '2020-01-02 00:00:00'}", "02.01.2020", "!", "="},
                    // A date has no time of day to hold, a time no day.
                    {"TIMESTAMP", "{ts '2020-01-02 23:59:59'}", "!", "!", "="},
                    {"TIME", "{t '12:34:56'}", "!", "=", "!"},
                    {"TIME", "{t '00:00:00'}", "!", "=", "!"},
                    {"DATE", "NULL", "=", "=", "="},
                }),
            new Family(new String[] {"BIT", "BINARY(2)", "BINARY(4)", "BINARY(253)", "VARBINARY(300)", "IMAGE(300)"},
                new String[][] {
                    // A bit holds no bytes, bytes no bit.
                    {"BIT", "B'1'", "=", "!", "!", "!", "!", "!"},
                    {"BIT", "B'0'", "=", "!", "!", "!", "!", "!"},
                    {"BINARY(4)", "CAST('00FF0031' AS BINARY(4))", "!", "!", "=", "=", "=", "="},
                    {"BINARY(1)", "CAST('31' AS BINARY(1))", "!", "=", "=", "=", "=", "="},
                    {"BINARY(253)", longestRecordBytes, "!", "!", "!", "=", "=", "="},
                    {"VARBINARY(300)", longBytes, "!", "!", "!", "!", "=", "="},
                    {"BINARY(4)", "NULL", "=", "=", "=", "=", "=", "="},
                }),
            new Family(new String[] {"INTEGER", "CHAR(5)", "DATE", "BIT", "BINARY(2)"},
                new String[][] {
                    {"INTEGER", "5", "=", "?", "?", "?", "?"},
                    {"CHAR(5)", "'5'", "?", "=", "?", "?", "?"},
                    {"DATE", "{d '2020-01-02'}", "?", "?", "=", "?", "?"},
                    {"TIMESTAMP", "{ts '2020-01-02 10:00:00'}", "?", "?", "!", "?", "?"},
                    {"BIT", "B'1'", "?", "?", "?", "=", "!"},
                    {"BINARY(2)", "CAST('0102' AS BINARY(2))", "?", "?", "?", "!", "="},
                }),
        };
    }

    static String valueOf(Statement s, String table) throws SQLException {
        try (ResultSet r = s.executeQuery("SELECT V FROM " + table)) {
            check(r.next(), "a row in " + table);
            return String.valueOf(r.getString(1));
        }
    }

    static String typeOf(Statement s, String table) throws SQLException {
        try (ResultSet r = s.executeQuery("SELECT V FROM " + table)) {
            ResultSetMetaData m = r.getMetaData();
            return m.getColumnTypeName(1) + "(" + m.getPrecision(1) + "," + m.getScale(1) + ")";
        }
    }

    static String shortened(String text) {
        return text.length() > 40 ? text.substring(0, 37) + "..." : text;
    }

    static void alterOfEveryPairOfTypes(Statement s) throws SQLException {
        for (Family f : families()) {
            for (String[] row : f.rows) {
                for (int t = 0; t < f.targets.length; t++) {
                    String what = "ALTER of " + row[0] + " " + shortened(row[1]) + " to " + f.targets[t];
                    s.executeUpdate("CREATE TABLE AC (K INTEGER, V " + row[0] + ")");
                    s.executeUpdate("INSERT INTO AC (K, V) VALUES (1, " + row[1] + ")");
                    String before = valueOf(s, "AC");
                    String typeBefore = typeOf(s, "AC");
                    String expected = row[2 + t];
                    try {
                        s.executeUpdate("ALTER TABLE AC ALTER V " + f.targets[t]);
                        check(!expected.equals(REFUSED) && !expected.equals(MISMATCH), what + ": not refused");
                        if (!expected.equals(REFUSED) && !expected.equals(MISMATCH)) {
                            checkEq(expected.equals(SAME) ? before : expected, valueOf(s, "AC"), what);
                        }
                    } catch (SQLException e) {
                        if (expected.equals(MISMATCH)) {
                            checkEq(-131, e.getErrorCode(), what + ": " + e.getMessage());
                        } else {
                            check(expected.equals(REFUSED), what + ": refused with " + e.getMessage());
                            checkEq(-191, e.getErrorCode(), what + ": the code");
                            checkEq("42W32", e.getSQLState(), what + ": the SQLSTATE");
                            check(e.getMessage().contains(" of record 1 does not fit the new definition of column V"),
                                  what + ": the message names the record and column: " + e.getMessage());
                            // A number or text is named as written (a long one cut).
                            if (row[1].matches("'.*|-?[0-9.]+")) {
                                String named = "value " + row[1].substring(0, Math.min(row[1].length(), 20));
                                check(e.getMessage().contains(named), what + ": the message names the value: "
                                      + e.getMessage());
                            }
                        }
                        checkEq(before, valueOf(s, "AC"), what + ": the value after the refusal");
                        checkEq(typeBefore, typeOf(s, "AC"), what + ": the column's type after the refusal");
                    }
                    s.executeUpdate("DROP TABLE AC");
                }
            }
        }
    }

    // The statements of the report: the column's own values past 32 bits
    // and with fractions went to 2147483647 and were rounded.
    static void alterKeepsTheColumnsOwnValues(Statement s) throws SQLException {
        String[] values = {"2147483650", "9999999999", "2.5", "-2.5", "-999999999", "0 - 3.5"};
        String[] expected = {"2147483650", "9999999999", "2.5", "-2.5", "-999999999", "-3.5"};
        String[] alters = {"ALTER V INTEGER INDEX", "ALTER V INDEX", "ALTER V INTEGER", "MODIFY V INTEGER SET V",
                           "ALTER V NUMERIC(12)", "ALTER V INTEGER INDEX"};
        s.executeUpdate("CREATE TABLE OWN (K INTEGER, V INTEGER)");
        for (int k = 0; k < values.length; k++) {
            s.executeUpdate("INSERT INTO OWN (K, V) VALUES (" + k + ", " + values[k] + ")");
        }
        for (String alter : alters) {
            s.executeUpdate("ALTER TABLE OWN " + alter);
            try (ResultSet r = s.executeQuery("SELECT K, V FROM OWN ORDER BY K")) {
                for (int k = 0; k < values.length; k++) {
                    check(r.next(), alter + ": row " + k);
                    checkEq(expected[k], r.getString(2), alter + ": the value of row " + k);
                }
            }
            // An index serves the values as they are.
            try (ResultSet r = s.executeQuery("SELECT K FROM OWN WHERE V > 2147483647 ORDER BY K")) {
                check(r.next() && r.getInt(1) == 0 && r.next() && r.getInt(1) == 1 && !r.next(),
                      alter + ": the values past 32 bits are found");
            }
        }
        s.executeUpdate("DROP TABLE OWN");
    }

    // With SET the values are stored as an UPDATE stores them: one too
    // large for the column refuses the ALTER (it was cut to the field).
    static void alterWithSetStoresAsAnUpdate(Statement s) throws SQLException {
        s.executeUpdate("CREATE TABLE SETS (K INTEGER, S CHAR(8), V INTEGER)");
        s.executeUpdate("INSERT INTO SETS (K, S, V) VALUES (1, 'abcde', 2147483650)");
        String refused = Checks.failure(() -> s.executeUpdate("ALTER TABLE SETS ALTER S CHAR(6) SET S || 'xyz'"));
        check(refused.startsWith("-191 42W32 ")
                  && refused.contains("value 'abcdexyz' of record 1 does not fit the new definition of column S"),
              "a SET value too large: " + refused);
        checkEq(1, s.executeUpdate("ALTER TABLE SETS ALTER S CHAR(9) SET S || 'xyz'"), "a SET value that fits");
        checkEq(1, s.executeUpdate("ALTER TABLE SETS ALTER V NUMERIC(12) SET V + 1"), "a computed SET value");
        try (ResultSet r = s.executeQuery("SELECT S, V FROM SETS")) {
            check(r.next(), "the row after SET");
            checkEq("abcdexyz", r.getString(1), "the text SET");
            checkEq("2147483651", r.getString(2), "the number SET");
        }
        s.executeUpdate("DROP TABLE SETS");
    }

    // ---- numbers into number columns ------------------------------------------

    static void numbersAsLiteralsComputedAndBound(Connection c, Statement s) throws SQLException {
        String[][] cases = {
            // column, number, stored text or "!" (refused with 811)
            {"NUMERIC(3)", "7.25", "!"},      // three places: the point takes one
            {"NUMERIC(3)", "7.5", "7.5"},
            {"SMALLINT", "1234.5", "!"},
            {"SMALLINT", "-3.5", "-3.5"},     // computed, it was -3.500000 and refused
            {"SMALLINT", "99999", "99999"},
            {"INTEGER", "-3.5", "-3.5"},      // computed, it was stored -3.500000
            {"INTEGER", "2.5", "2.5"},
            {"INTEGER", "7.0", "7"},
            {"INTEGER", "9999999999", "9999999999"},
            {"INTEGER", "10000000000", "!"},
            {"TINYINT", "0.5", "0.5"},
            {"TINYINT", "-0.5", "!"},
            {"TINYINT", "999", "999"},
            {"NUMERIC(5,5)", "1.2345", "1.2345"},  // computed, it was 1.23450 and refused
            {"NUMERIC(5,5)", "12345.0", "12345"},
            {"NUMERIC(5,5)", "0.12345", "!"},
            {"NUMERIC(8,2)", "-9999.99", "-9999.99"},
        };
        int key = 0;
        for (String[] each : cases) {
            s.executeUpdate("CREATE TABLE NUMS (K INTEGER, V " + each[0] + ")");
            BigDecimal number = new BigDecimal(each[1]);
            // A whole number's sum is an INTEGER's: the NUMERIC one comes from 0.0.
            String zero = number.scale() <= 0 ? "0.0" : "0";
            String computed = number.signum() < 0 ? zero + " - " + number.negate().toPlainString()
                                                  : zero + " + " + each[1];
            String[] forms = {"literal " + each[1], "computed " + computed, "bound " + each[1]};
            for (String form : forms) {
                String what = form + " into " + each[0];
                final int k = ++key;
                String outcome = Checks.failure(() -> {
                    if (form.startsWith("bound")) {
                        try (PreparedStatement p = c.prepareStatement("INSERT INTO NUMS (K, V) VALUES (?, ?)")) {
                            p.setInt(1, k);
                            p.setBigDecimal(2, number);
                            return p.executeUpdate();
                        }
                    }
                    return s.executeUpdate("INSERT INTO NUMS (K, V) VALUES (" + k + ", "
                                           + (form.startsWith("literal") ? each[1] : computed) + ")");
                });
                if (each[2].equals(REFUSED)) {
                    check(outcome.startsWith("811 22001 ") && outcome.contains("too large for column V"),
                          what + ": refused, got " + outcome);
                    continue;
                }
                checkEq("none: 1", outcome, what);
                try (ResultSet r = s.executeQuery("SELECT V FROM NUMS WHERE K = " + k)) {
                    checkEq(each[2], r.next() ? r.getString(1) : "no row", what + ": as stored");
                }
            }
            s.executeUpdate("DROP TABLE NUMS");
        }
    }

    // ---- a place taken within the transaction ---------------------------------

    static List<Integer> keys(Statement s) throws SQLException {
        List<Integer> out = new ArrayList<>();
        try (ResultSet r = s.executeQuery("SELECT K FROM PLACES ORDER BY K")) {
            while (r.next()) {
                out.add(r.getInt(1));
            }
        }
        return out;
    }

    static void insertTakesThePlaceOfARecordItsTransactionDeleted(Connection c, Statement s) throws SQLException {
        s.executeUpdate("CREATE TABLE PLACES (K INTEGER)");
        for (int k = 1; k <= 3; k++) {
            s.executeUpdate("INSERT INTO PLACES (K) VALUES (" + k + ")");
        }
        c.setAutoCommit(false);
        s.executeUpdate("DELETE FROM PLACES WHERE K = 2");
        c.commit();
        s.executeUpdate("ALTER TABLE PLACES RESTORE");
        checkEq(List.of(1, 2, 3), keys(s), "a deleted record restored");
        s.executeUpdate("DELETE FROM PLACES WHERE K = 2");
        s.executeUpdate("INSERT INTO PLACES (K) VALUES (4)");
        try (ResultSet r = s.executeQuery("SELECT OBJECTID FROM PLACES WHERE K = 4")) {
            check(r.next(), "the inserted row");
            checkEq("2", r.getString(1), "the inserted row's record: the deleted one's");
        }
        c.commit();
        s.executeUpdate("ALTER TABLE PLACES RESTORE");
        checkEq(List.of(1, 3, 4), keys(s), "the record whose place the INSERT took is not restored");
        c.setAutoCommit(true);
        s.executeUpdate("DROP TABLE PLACES");
    }

}
