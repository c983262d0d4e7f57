// The java.sql layer without the engine: the driver's URL rules, its
// reading of the page cache property, and its registration (through DriverManager and the jar's service entry, loading
// no native code), and the result set's positioning and getter conversions
// over rows that follow the engine's rules. Exits non-zero on failure.
package com.loma.sql;

import java.io.File;
import java.math.BigDecimal;
import java.nio.file.Files;
import java.sql.DriverManager;
import java.sql.SQLException;
import java.sql.Types;
import java.util.ServiceLoader;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.stateOf;

public class JdbcLayerTest {
    static void urls() throws Exception {
        File dir = Files.createTempDirectory("lomasql-url").toFile();
        String canonical = dir.getCanonicalPath();
        Driver driver = new Driver();
        // url, accepted by acceptsURL, directory (null: not the engine's), failure of connect's URL check
        Object[][] table = {
            {"jdbc:odbc:loma:" + dir, true, dir.toString(), "none"},
            {"JDBC:ODBC:LOMA:" + dir, true, dir.toString(), "none"},
            {"Jdbc:Odbc:Loma:" + dir + "/./", true, dir + "/./", "none"},
            {"JDBC:ODBC:LOMA:" + dir + "/missing", true, dir + "/missing", "08001"},
            {"JDBC:ODBC:LOMA:", false, "08001", "08001"},
            {"JDBC:ODBC:LOMA", false, null, "none"},
            {"JDBC:ODBC:LOMAX", false, null, "none"},
            {"JDBC:ODBC:LOM:" + dir, false, null, "none"},
            {"ODBC:LOMA:" + dir, false, null, "none"},
            {"jdbc:sqlite:/tmp/x.db", false, null, "none"},
        };
        for (Object[] row : table) {
            String url = (String) row[0];
            checkEq(row[1], driver.acceptsURL(url), "acceptsURL " + url);
            if ("08001".equals(row[2])) {
                checkEq("08001", stateOf(() -> Driver.directoryOf(url)), "directoryOf " + url);
            } else {
                checkEq(row[2], Driver.directoryOf(url), "directoryOf " + url);
            }
            checkEq(row[3], stateOf(() -> Driver.canonicalUrl(url)), "canonicalUrl " + url);
        }
        checkEq(Driver.URL_PREFIX + canonical, Driver.canonicalUrl("jdbc:odbc:loma:" + dir + "/./"), "canonical form");
        checkEq(null, driver.connect("jdbc:sqlite:/tmp/x.db", null), "another driver's URL: no connection");
        checkEq("HY009", stateOf(() -> driver.acceptsURL(null)), "acceptsURL null");
        checkEq(4, driver.getMajorVersion(), "major version");
        checkEq(0, driver.getMinorVersion(), "minor version");
        check(!driver.jdbcCompliant(), "not JDBC compliant");
        checkEq(0, driver.getPropertyInfo("JDBC:ODBC:LOMA:" + dir, null).length, "no properties");
        dir.delete();
    }

    static void pageCacheProperty() throws Exception {
        // value of lomasql.pageCacheKB, the bound it asks for (-1: none) or the SQLSTATE of its refusal
        Object[][] table = {
            {null, -1},
            {"4096", 4096},
            {" 512 ", 512},
            {"1", 1},
            {"2147483647", Integer.MAX_VALUE},
            {"0", "HY024"},
            {"-8", "HY024"},
            {"", "HY024"},
            {"32M", "HY024"},
            {"1e3", "HY024"},
            {"2147483648", "HY024"},
        };
        for (Object[] row : table) {
            String value = (String) row[0];
            if (row[1] instanceof String) {
                checkEq(row[1], stateOf(() -> Driver.pageCacheKBOf(value)), "refused: " + value);
            } else {
                checkEq(row[1], Driver.pageCacheKBOf(value), "page cache bound of " + value);
            }
        }
    }

    static void registration() throws Exception {
        boolean viaService = false;
        for (java.sql.Driver d : ServiceLoader.load(java.sql.Driver.class)) {
            viaService |= d instanceof Driver;
        }
        check(viaService, "the jar names com.loma.sql.Driver as a java.sql.Driver service");
        java.sql.Driver registered = DriverManager.getDriver("jdbc:odbc:loma:/tmp");
        check(registered instanceof Driver, "DriverManager finds the driver for the engine's URL");
        checkEq("08001", stateOf(() -> DriverManager.getConnection("JDBC:ODBC:LOMA:")), "URL without a directory");
    }

    static JdbcResultSet resultOf(FakeRows rows) {
        return new JdbcResultSet(rows, null);
    }

    static JdbcResultSet scrollable(FakeRows rows) {
        return new JdbcResultSet(rows, null, java.sql.ResultSet.TYPE_SCROLL_INSENSITIVE, 0);
    }

    static Object get(JdbcResultSet rs, String getter) throws SQLException {
        switch (getter) {
            case "getString": return rs.getString(1);
            case "getBoolean": return rs.getBoolean(1);
            case "getByte": return rs.getByte(1);
            case "getShort": return rs.getShort(1);
            case "getInt": return rs.getInt(1);
            case "getLong": return rs.getLong(1);
            case "getFloat": return rs.getFloat(1);
            case "getDouble": return rs.getDouble(1);
            case "getBigDecimal": return rs.getBigDecimal(1);
            case "getObject": return rs.getObject(1);
            case "getBytes": return rs.getBytes(1);
            case "getDate": return rs.getDate(1);
            default: throw new IllegalArgumentException(getter);
        }
    }

    static void conversions() throws Exception {
        java.sql.Date day = java.sql.Date.valueOf("2020-10-01");
        // type, stored value, getter, expected value or "!SQLSTATE", wasNull afterwards
        Object[][] table = {
            {Types.INTEGER, 5, "getInt", 5, false},
            {Types.INTEGER, 5, "getString", "5", false},
            {Types.INTEGER, 5, "getDouble", 5.0, false},
            {Types.INTEGER, 5, "getObject", 5, false},
            // A fraction an integer column holds as written is kept; the narrowing getters round it.
            {Types.INTEGER, new BigDecimal("2.5"), "getObject", new BigDecimal("2.5"), false},
            {Types.SMALLINT, new BigDecimal("-3.5"), "getObject", new BigDecimal("-3.5"), false},
            {Types.TINYINT, new BigDecimal("7.0"), "getObject", 7, false},
            {Types.INTEGER, 3000000000L, "getObject", 3000000000L, false},
            {Types.INTEGER, new BigDecimal("2.5"), "getInt", 3, false},
            {Types.SMALLINT, new BigDecimal("-3.5"), "getShort", (short) -4, false},
            {Types.INTEGER, new BigDecimal("2.5"), "getString", "2.5", false},
            {Types.INTEGER, 1, "getBoolean", true, false},
            {Types.INTEGER, 0, "getBoolean", false, false},
            {Types.INTEGER, 256, "getBoolean", true, false},
            {Types.INTEGER, -2, "getBoolean", true, false},
            {Types.INTEGER, 127, "getByte", (byte) 127, false},
            {Types.INTEGER, 128, "getByte", "!22003", false},
            {Types.INTEGER, -129, "getByte", "!22003", false},
            {Types.INTEGER, 256, "getByte", "!22003", false},
            {Types.INTEGER, -32768, "getShort", (short) -32768, false},
            {Types.INTEGER, 70000, "getShort", "!22003", false},
            {Types.INTEGER, 70000, "getInt", 70000, false},
            {Types.NUMERIC, new BigDecimal("-5.5"), "getLong", -6L, false},
            {Types.NUMERIC, new BigDecimal("-5.5"), "getBigDecimal", new BigDecimal("-5.5"), false},
            {Types.NUMERIC, new BigDecimal("0.25"), "getBoolean", true, false},
            {Types.NUMERIC, new BigDecimal("3000000000"), "getLong", 3000000000L, false},
            {Types.NUMERIC, new BigDecimal("3000000000"), "getInt", "!22003", false},
            {Types.NUMERIC, new BigDecimal("12.50"), "getObject", new BigDecimal("12.50"), false},
            {Types.FLOAT, 2.5, "getFloat", 2.5f, false},
            {Types.FLOAT, 1e300, "getFloat", "!22003", false},
            {Types.FLOAT, 1e300, "getDouble", 1e300, false},
            {Types.FLOAT, 0.0, "getBoolean", false, false},
            {Types.CHAR, "abc", "getString", "abc", false},
            // A text is a truth value when it says so or is a number; any other is refused.
            {Types.CHAR, "abc", "getBoolean", "!22018", false},
            {Types.CHAR, "Straße", "getBoolean", "!22018", false},
            {Types.CHAR, "yes", "getBoolean", "!22018", false},
            {Types.CHAR, "2024-02-29", "getBoolean", "!22018", false},
            {Types.CHAR, "TRUE", "getBoolean", true, false},
            {Types.CHAR, " false ", "getBoolean", false, false},
            {Types.CHAR, "2", "getBoolean", true, false},
            {Types.CHAR, "0.00", "getBoolean", false, false},
            {Types.CHAR, "-0.5E1", "getBoolean", true, false},
            {Types.CHAR, "abc", "getBigDecimal", "!22018", false},
            {Types.CHAR, "", "getString", null, true},
            {Types.CHAR, "", "getObject", null, true},
            {Types.INTEGER, null, "getInt", 0, true},
            {Types.INTEGER, null, "getString", null, true},
            {Types.INTEGER, null, "getObject", null, true},
            {Types.INTEGER, null, "getBoolean", false, true},
            {Types.NUMERIC, null, "getBigDecimal", null, true},
            {Types.DATE, day, "getDate", day, false},
            {Types.DATE, day, "getObject", day, false},
            {Types.DATE, null, "getDate", null, true},
            {Types.BIT, 1, "getBoolean", true, false},
            {Types.BIT, 1, "getObject", Boolean.TRUE, false},
            {Types.BINARY, new byte[] {1, 2}, "getBytes", new byte[] {1, 2}, false},
        };
        for (Object[] row : table) {
            String what = row[2] + " of " + row[1] + " (type " + row[0] + ")";
            try (JdbcResultSet rs = resultOf(FakeRows.column((Integer) row[0], row[1]))) {
                check(rs.next(), what + ": a row");
                Object expected = row[3];
                if (expected instanceof String && ((String) expected).startsWith("!")) {
                    checkEq(((String) expected).substring(1), stateOf(() -> get(rs, (String) row[2])), what);
                } else {
                    checkEq(expected, get(rs, (String) row[2]), what);
                    checkEq(row[4], rs.wasNull(), what + ": wasNull");
                }
            }
        }
        // By label, and an unknown label.
        try (JdbcResultSet rs = resultOf(FakeRows.column(Types.INTEGER, 7))) {
            rs.next();
            checkEq(7, rs.getInt("v"), "getInt by label");
            checkEq("52003", stateOf(() -> rs.getInt("W")), "unknown label");
            checkEq("42W13", stateOf(() -> rs.getInt(2)), "column beyond the select list");
        }
        // A label found once serves every later row; one not found is asked
        // (and fails) every time; findColumn itself always asks.
        FakeRows labelled = FakeRows.numbers(3);
        try (JdbcResultSet rs = resultOf(labelled)) {
            for (int row = 1; rs.next(); row++) {
                checkEq(row, rs.getInt("v"), "getInt by label, row " + row);
                checkEq(Integer.toString(row), rs.getString("v"), "getString by label, row " + row);
                checkEq("52003", stateOf(() -> rs.getLong("W")), "unknown label, row " + row);
            }
            checkEq(1 + 3, labelled.nameLookups, "the known label once, the unknown one on every row");
            checkEq(1, rs.findColumn("V"), "findColumn");
            checkEq(1 + 3 + 1, labelled.nameLookups, "findColumn asks the rows");
            rs.close();
            checkEq("24000", stateOf(() -> rs.getInt("v")), "a known label after close");
        }
    }

    static void positioning() throws Exception {
        try (JdbcResultSet rs = scrollable(FakeRows.numbers(5))) {
            check(rs.isBeforeFirst(), "before the first row");
            check(rs.next() && rs.next(), "two rows forward");
            checkEq(2, rs.getRow(), "row 2");
            checkEq(2, rs.getInt(1), "value of row 2");
            check(rs.absolute(4), "absolute 4");
            checkEq(4, rs.getInt(1), "value of row 4");
            check(rs.previous(), "previous");
            checkEq(3, rs.getInt(1), "value of row 3");
            check(rs.absolute(1), "row 1 after next() passed it");
            checkEq(1, rs.getInt(1), "value of row 1");
            check(rs.last(), "last");
            checkEq(5, rs.getInt(1), "value of the last row");
            check(rs.isLast(), "isLast");
            check(rs.absolute(-2), "absolute -2");
            checkEq(4, rs.getInt(1), "value of row -2");
            check(rs.relative(1), "relative 1");
            check(!rs.next(), "next after the last row");
            check(rs.isAfterLast(), "after the last row");
            checkEq(0, rs.getRow(), "no row after the last");
            checkEq("42W13", stateOf(() -> rs.getInt(1)), "getter after the last row");
            check(rs.relative(-1), "back onto the last row");
            checkEq(5, rs.getInt(1), "value of the last row again");
        }
        try (JdbcResultSet rs = scrollable(FakeRows.numbers(3))) {
            check(rs.first(), "first without next");
            checkEq(1, rs.getInt(1), "value of the first row");
            check(rs.next() && rs.next(), "next after positioning moves on");
            checkEq(3, rs.getInt(1), "value of row 3");
            check(!rs.next(), "end");
        }
        // Moves by the extremes of an int land past either end. relative(n)
        // added n to the row in int arithmetic: relative(Integer.MAX_VALUE)
        // from a row wrapped round and put the cursor before the first row.
        Object[][] extremes = {
            // start row (0: before the first, 6: after the last), move, row after it (0 before, 6 after)
            {1, Integer.MAX_VALUE, 6},
            {3, Integer.MAX_VALUE - 2, 6},
            {6, Integer.MAX_VALUE, 6},
            {5, Integer.MIN_VALUE, 0},
            {0, Integer.MIN_VALUE, 0},
            {6, Integer.MIN_VALUE, 0},
            {6, -1, 5},
        };
        for (Object[] e : extremes) {
            try (JdbcResultSet rs = scrollable(FakeRows.numbers(5))) {
                int start = (Integer) e[0];
                int move = (Integer) e[1];
                int end = (Integer) e[2];
                if (start == 6) {
                    rs.afterLast();
                } else {
                    rs.absolute(start);
                }
                String what = "relative(" + move + ") from row " + start;
                checkEq(end >= 1 && end <= 5, rs.relative(move), what);
                checkEq(end == 6, rs.isAfterLast(), what + ": after the last row");
                checkEq(end == 0, rs.isBeforeFirst(), what + ": before the first row");
                if (end >= 1 && end <= 5) {
                    checkEq(end, rs.getInt(1), what + ": the row");
                }
            }
        }
        JdbcResultSet limited = new JdbcResultSet(FakeRows.numbers(5), null, java.sql.ResultSet.TYPE_FORWARD_ONLY, 3);
        int seen = 0;
        while (limited.next()) {
            seen++;
        }
        checkEq(3, seen, "maxRows stops the walk");
        FakeRows rows = FakeRows.numbers(1);
        JdbcResultSet closing = resultOf(rows);
        closing.close();
        closing.close();
        checkEq(1, rows.released, "close lets go of the source once");
        checkEq("24000", stateOf(closing::next), "next after close");
        check(closing.isClosed(), "isClosed");
        checkEq("0A000", stateOf(() -> { closing.updateInt(1, 2); return null; }), "updates are not supported");
    }

    public static void main(String[] args) throws Exception {
        urls();
        registration();
        pageCacheProperty();
        conversions();
        positioning();
        Checks.finish("JdbcLayerTest");
    }
}
