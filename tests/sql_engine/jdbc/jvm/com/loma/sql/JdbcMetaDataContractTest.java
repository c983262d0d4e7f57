// The metadata and conversions that tools and persistence frameworks read,
// over the engine library itself: getColumns in the order of the table
// names, the sizes of dates, times and bits, the type names getColumns,
// getTypeInfo and ResultSetMetaData agree on, java.time values (in zones
// with daylight saving too), the Calendar arguments, plain setters into
// placeholders of other types, BIT values in SQL text, and the driver's
// objects called through reflection.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.stateOf;

import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

public final class JdbcMetaDataContractTest {
    private JdbcMetaDataContractTest() {}

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbcmeta");
        try (Connection c = DriverManager.getConnection("jdbc:odbc:loma:" + dir)) {
            catalogOrder(c);
            typeNamesAndSizes(c);
            javaTime(c);
            javaTimeInZones(c);
            calendars(c);
            plainSetters(c);
            everySetterIntoEveryColumnType(c);
            bitsInText(c);
            reflection(c);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcMetaDataContractTest");
    }

    interface Setter {
        void set(PreparedStatement p) throws SQLException;
    }

    /** Binds a value at placeholder i. */
    interface Binder {
        void bind(PreparedStatement p, int i) throws SQLException;
    }

    /** The rows of a catalog answer, each the named columns' texts joined by blanks; the answer closed. */
    static List<String> rows(ResultSet r, String... columns) throws SQLException {
        List<String> out = new ArrayList<>();
        try (r) {
            while (r.next()) {
                StringBuilder row = new StringBuilder();
                for (String column : columns) {
                    row.append(row.length() > 0 ? " " : "").append(r.getString(column));
                }
                out.add(row.toString());
            }
        }
        return out;
    }

    // getColumns orders by table name and position, a view among the
    // tables (it came after all of them); getTables by type, then name.
    static void catalogOrder(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE CT2 (A INTEGER, BB CHAR(2))");
            s.executeUpdate("CREATE TABLE CT1 (A INTEGER)");
            s.executeUpdate("CREATE TABLE ZZ (Z INTEGER)");
            s.executeUpdate("CREATE VIEW CV1 (BB, A) AS SELECT BB, A FROM CT2");
            DatabaseMetaData md = c.getMetaData();
            checkEq(List.of("CT1 A 1", "CT2 A 1", "CT2 BB 2", "CV1 BB 1", "CV1 A 2", "ZZ Z 1"),
                    rows(md.getColumns(null, null, "%", "%"), "TABLE_NAME", "COLUMN_NAME", "ORDINAL_POSITION"),
                    "the columns of every table and view");
            checkEq(List.of("CT1 TABLE", "CT2 TABLE", "ZZ TABLE", "CV1 VIEW"),
                    rows(md.getTables(null, null, "%", null), "TABLE_NAME", "TABLE_TYPE"), "the tables and views");
            for (String drop : new String[] {"DROP VIEW CV1", "DROP TABLE CT1", "DROP TABLE CT2", "DROP TABLE ZZ"}) {
                s.executeUpdate(drop);
            }
        }
    }

    // A column reads under one type name and code: getColumns names it as
    // getTypeInfo lists it for its code and as getColumnTypeName gives it
    // (NUMERIC(10), CHAR(20) were no names getTypeInfo listed; BINARY had
    // no row). Its size is getPrecision's; a date, time, BIT or computed
    // FLOAT has the length of its longest value's text (it was 0).
    static void typeNamesAndSizes(Connection c) throws SQLException {
        String[][] tables = {
            {"CREATE TABLE KINDS (I INTEGER, S SMALLINT, N NUMERIC(12,2), F FLOAT, C CHAR(20), V VARCHAR(30), M TEXT, "
             + "DT DATE, TM TIME, TSP TIMESTAMP, BF BIT, BN BINARY(8), BL BLOB)",
             "I 4 INTEGER 10", "S 4 INTEGER 5", "N 2 NUMERIC 12", "F 8 FLOAT 20", "C 1 CHAR 20", "V 1 CHAR 30",
             "M 1 CHAR 65535", "DT 91 DATE 10", "TM 92 TIME 8", "TSP 93 TIMESTAMP 19", "BF -7 BIT 1", "BN -2 BINARY 8",
             "BL -2 BINARY 65535"},
            {"CREATE VIEW VKINDS (VC, VT, VB, VI, VF) AS SELECT CAST(C AS VARCHAR(10)), CAST(C AS TEXT), "
             + "CAST(BN AS VARBINARY(5)), CAST(BN AS IMAGE(100)), CAST(I AS FLOAT) FROM KINDS",
             "VC 12 VARCHAR 10", "VT 12 TEXT 65535", "VB -3 VARBINARY 5", "VI -3 IMAGE 100", "VF 8 FLOAT 20"},
        };
        DatabaseMetaData md = c.getMetaData();
        Set<String> listed = new HashSet<>(rows(md.getTypeInfo(), "DATA_TYPE", "TYPE_NAME"));
        try (Statement s = c.createStatement()) {
            for (String[] table : tables) {
                s.executeUpdate(table[0]);
                String name = table[0].split(" ")[2];
                List<String> columns = rows(md.getColumns(null, null, name, null), "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME",
                                            "COLUMN_SIZE");
                checkEq(List.of(table).subList(1, table.length), columns, "getColumns of " + name);
                List<String> unlisted = new ArrayList<>();
                for (String column : columns) {
                    String[] w = column.split(" ");
                    if (!listed.contains(w[1] + " " + w[2])) {
                        unlisted.add(column);
                    }
                }
                checkEq(List.of(), unlisted, "columns of " + name + " whose type getTypeInfo does not list");
                List<String> described = new ArrayList<>();
                try (ResultSet r = s.executeQuery("SELECT * FROM " + name)) {
                    ResultSetMetaData rmd = r.getMetaData();
                    for (int i = 1; i <= rmd.getColumnCount(); i++) {
                        described.add(rmd.getColumnName(i) + " " + rmd.getColumnType(i) + " " + rmd.getColumnTypeName(i)
                                      + " " + rmd.getPrecision(i));
                    }
                }
                checkEq(columns, described, "ResultSetMetaData of " + name);
            }
            s.executeUpdate("DROP VIEW VKINDS");
            s.executeUpdate("DROP TABLE KINDS");
        }
    }

    // getObject(i, LocalTime.class) reads a TIME (it was refused); the
    // types of a moment on a time line need a zone, which no value keeps:
    // refused as no conversion the driver has.
    static void javaTime(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE JT (TM TIME, TSP TIMESTAMP, DT DATE, NT TIME)");
            s.executeUpdate("INSERT INTO JT (TM, TSP, DT) VALUES ({t '10:11:12'}, {ts '2024-02-29 13:14:15'}, {d '2024-02-29'})");
            Object[][] cases = {
                {"TM", java.time.LocalTime.class, "10:11:12"},
                {"TSP", java.time.LocalTime.class, "13:14:15"},
                {"NT", java.time.LocalTime.class, "null"},
                {"TSP", java.time.LocalDateTime.class, "2024-02-29T13:14:15"},
                {"DT", java.time.LocalDate.class, "2024-02-29"},
                {"TSP", java.time.OffsetDateTime.class, "0A000"},
                {"TSP", java.time.Instant.class, "0A000"},
                {"TSP", java.time.ZonedDateTime.class, "0A000"},
                {"TM", java.time.OffsetTime.class, "0A000"},
            };
            for (Object[] k : cases) {
                try (ResultSet r = s.executeQuery("SELECT " + k[0] + " FROM JT")) {
                    r.next();
                    String got;
                    try {
                        got = String.valueOf(r.getObject(1, (Class<?>) k[1]));
                    } catch (SQLException e) {
                        got = e.getSQLState();
                    }
                    checkEq(k[2], got, "getObject(" + k[0] + ", " + ((Class<?>) k[1]).getSimpleName() + ")");
                }
            }
            s.executeUpdate("DROP TABLE JT");
        }
    }

    // java.time values go in and come out as their fields, whatever the
    // JVM's zone: a time in the zone's daylight-saving gap (moved by an hour
    // through java.sql.Timestamp before), one in its repeated hour, a day
    // whose midnight the zone skips. Bound by setObject (also with a target
    // type) and read by getObject into TIMESTAMP, DATE, TIME and CHAR
    // columns; the texts show what was stored.
    static void javaTimeInZones(Connection c) throws SQLException {
        java.util.TimeZone jvmZone = java.util.TimeZone.getDefault();
        Object[][] zones = {
            {"Europe/Berlin", "2024-03-31T02:30:15", "2024-10-27T02:30:00"},
            {"America/New_York", "2024-03-10T02:05:00", "2024-11-03T01:30:00"},
            {"America/Sao_Paulo", "2018-11-04T00:30:00", "2019-02-16T23:30:00"},
            {"Australia/Lord_Howe", "2024-10-06T02:15:00", "2024-04-07T01:45:00"},
        };
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE JZ (N INTEGER, STAMP TIMESTAMP, DY DATE, TM TIME, TXT CHAR(30), DAYSTAMP TIMESTAMP)");
            for (Object[] zone : zones) {
                java.util.TimeZone.setDefault(java.util.TimeZone.getTimeZone((String) zone[0]));
                for (int k = 1; k <= 2; k++) {
                    java.time.LocalDateTime at = java.time.LocalDateTime.parse((String) zone[k]);
                    String where = zone[0] + " " + at;
                    try (PreparedStatement p = c.prepareStatement(
                             "INSERT INTO JZ (N, STAMP, DY, TM, TXT, DAYSTAMP) VALUES (?, ?, ?, ?, ?, ?)")) {
                        p.setInt(1, 1);
                        p.setObject(2, at);
                        p.setObject(3, at.toLocalDate());
                        p.setObject(4, at.toLocalTime());
                        p.setObject(5, at);
                        p.setObject(6, at.toLocalDate(), java.sql.Types.TIMESTAMP);
                        p.executeUpdate();
                        p.setInt(1, 2);
                        p.setObject(2, at, java.sql.Types.TIMESTAMP);
                        p.setObject(3, at, java.sql.Types.DATE);
                        p.setObject(4, at, java.sql.Types.TIME);
                        p.setObject(5, at.toLocalTime(), java.sql.Types.CHAR);
                        p.setObject(6, at.toLocalDate().atStartOfDay());
                        p.executeUpdate();
                    }
                    String stamp = at.format(java.time.format.DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm:ss"));
                    String day = at.toLocalDate().toString();
                    String time = at.format(java.time.format.DateTimeFormatter.ofPattern("HH:mm:ss"));
                    s.executeUpdate("INSERT INTO JZ (N, STAMP, DY, TM) VALUES (3, {ts '" + stamp + "'}, {d '" + day
                                    + "'}, {t '" + time + "'})");
                    try (ResultSet r = s.executeQuery("SELECT N, STAMP, DY, TM, TXT, DAYSTAMP FROM JZ ORDER BY N")) {
                        for (int n = 1; n <= 3; n++) {
                            check(r.next(), where + ": row " + n);
                            String row = where + " row " + n + ": ";
                            checkEq(stamp, r.getString(2), row + "the TIMESTAMP stored");
                            checkEq(at, r.getObject(2, java.time.LocalDateTime.class), row + "a TIMESTAMP as LocalDateTime");
                            checkEq(at.toLocalTime(), r.getObject(2, java.time.LocalTime.class), row + "a TIMESTAMP as LocalTime");
                            checkEq(at.toLocalDate(), r.getObject(3, java.time.LocalDate.class), row + "a DATE as LocalDate");
                            checkEq(at.toLocalDate().atStartOfDay(), r.getObject(3, java.time.LocalDateTime.class),
                                    row + "a DATE as LocalDateTime");
                            checkEq(at.toLocalTime(), r.getObject(4, java.time.LocalTime.class), row + "a TIME as LocalTime");
                            if (n < 3) {
                                checkEq(n == 1 ? stamp + ".0" : time, r.getString(5).trim(), row + "the text of a bound value");
                                checkEq(at.toLocalDate().atStartOfDay(), r.getObject(6, java.time.LocalDateTime.class),
                                        row + "a day into a TIMESTAMP");
                            }
                        }
                    }
                    s.executeUpdate("DELETE FROM JZ");
                }
            }
            s.executeUpdate("DROP TABLE JZ");
        } finally {
            java.util.TimeZone.setDefault(jvmZone);
        }
    }

    // With a calendar the stored wall-clock value is the moment as the
    // calendar's zone sees it, for the setters and the getters (the calendar
    // was ignored before); without one the JVM's zone, here a third one.
    static void calendars(Connection c) throws SQLException {
        java.util.TimeZone jvmZone = java.util.TimeZone.getDefault();
        java.util.TimeZone.setDefault(java.util.TimeZone.getTimeZone("America/New_York"));
        java.util.Calendar utc = java.util.Calendar.getInstance(java.util.TimeZone.getTimeZone("UTC"));
        java.util.Calendar berlin = java.util.Calendar.getInstance(java.util.TimeZone.getTimeZone("Europe/Berlin"));
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE JC (N INTEGER, STAMP TIMESTAMP, DY DATE, TM TIME)");
            s.executeUpdate("INSERT INTO JC (N, STAMP, DY, TM) VALUES (1, {ts '2024-07-01 12:00:00'}, {d '2024-07-01'}, "
                            + "{t '12:00:00'})");
            s.executeUpdate("INSERT INTO JC (N, STAMP) VALUES (2, {ts '2024-03-31 02:30:00'})");
            try (ResultSet r = s.executeQuery("SELECT STAMP, DY, TM, N FROM JC ORDER BY N")) {
                check(r.next(), "the first row");
                checkEq("2024-07-01T12:00:00Z", r.getTimestamp(1, utc).toInstant().toString(), "getTimestamp, UTC");
                checkEq("2024-07-01T10:00:00Z", r.getTimestamp("STAMP", berlin).toInstant().toString(), "getTimestamp, Berlin");
                checkEq("2024-07-01T16:00:00Z", r.getTimestamp(1).toInstant().toString(), "getTimestamp, the JVM's zone");
                checkEq(java.time.Instant.parse("2024-07-01T00:00:00Z").toEpochMilli(), r.getDate(2, utc).getTime(),
                        "getDate, UTC");
                checkEq(java.time.Instant.parse("2024-06-30T22:00:00Z").toEpochMilli(), r.getDate("DY", berlin).getTime(),
                        "getDate, Berlin");
                checkEq(12 * 3600_000L, r.getTime(3, utc).getTime(), "getTime, UTC");
                checkEq(11 * 3600_000L, r.getTime("TM", berlin).getTime(), "getTime, Berlin (1970 kept no summer time)");
                checkEq("07006", stateOf(() -> r.getTime(2, utc)), "getTime of a DATE with a calendar");
                check(r.next(), "the second row");
                checkEq("2024-03-31T01:30:00Z", r.getTimestamp(1, berlin).toInstant().toString(),
                        "getTimestamp, Berlin, in its gap");
                checkEq(null, r.getDate(2, utc), "a NULL with a calendar");
                checkEq(true, r.wasNull(), "its wasNull");
                String missing = Checks.failure(() -> r.getObject(9, java.time.LocalDateTime.class));
                check(missing.startsWith("-159 "), "a column that does not exist, as a LocalDateTime: " + missing);
            }
            try (PreparedStatement p = c.prepareStatement("UPDATE JC SET STAMP = ?, DY = ?, TM = ? WHERE N = 1")) {
                java.sql.Timestamp noon = java.sql.Timestamp.from(java.time.Instant.parse("2024-07-01T12:00:00Z"));
                java.sql.Date lateEvening = new java.sql.Date(java.time.Instant.parse("2024-06-30T23:00:00Z").toEpochMilli());
                java.sql.Time halfPastEleven = new java.sql.Time(java.time.Instant.parse("1970-01-01T23:30:00Z").toEpochMilli());
                Object[][] cases = {
                    {utc, "2024-07-01 12:00:00|30.06.2024|23:30:00"},
                    {berlin, "2024-07-01 14:00:00|01.07.2024|00:30:00"},
                    {null, "2024-07-01 08:00:00|30.06.2024|18:30:00"},
                };
                for (Object[] k : cases) {
                    java.util.Calendar calendar = (java.util.Calendar) k[0];
                    p.setTimestamp(1, noon, calendar);
                    p.setDate(2, lateEvening, calendar);
                    p.setTime(3, halfPastEleven, calendar);
                    p.executeUpdate();
                    try (ResultSet r = s.executeQuery("SELECT STAMP, DY, TM FROM JC WHERE N = 1")) {
                        check(r.next(), "the row");
                        checkEq(k[1], r.getString(1) + "|" + r.getString(2) + "|" + r.getString(3),
                                "the values set with the calendar " + (calendar == null ? "null" : calendar.getTimeZone().getID()));
                    }
                }
                checkEq(java.time.Instant.parse("2024-07-01T12:00:00Z").toEpochMilli(), noon.getTime(), "the value untouched");
                checkEq("UTC", utc.getTimeZone().getID(), "the calendar untouched");
            }
            s.executeUpdate("DROP TABLE JC");
        } finally {
            java.util.TimeZone.setDefault(jvmZone);
        }
    }

    // A plain setter's value of another kind than its placeholder's type is
    // converted as setObject(x, type) converts it (all of these were
    // refused with -157, 53018, where setObject(x, type) worked); what has
    // no conversion is refused with its SQLSTATE, and the statement serves
    // on. Frameworks bind booleans with setInt and numbers as texts.
    static void plainSetters(Connection c) throws SQLException {
        java.sql.Date day = java.sql.Date.valueOf("2024-02-29");
        Object[][] cases = {
            {"BF", "setInt(1)", (Setter) p -> p.setInt(1, 1), "true"},
            {"BF", "setInt(0)", (Setter) p -> p.setInt(1, 0), "false"},
            {"BF", "setLong(1)", (Setter) p -> p.setLong(1, 1), "true"},
            {"BF", "setString(1)", (Setter) p -> p.setString(1, "1"), "true"},
            {"BF", "setString(false)", (Setter) p -> p.setString(1, "false"), "false"},
            {"BF", "setBoolean(true)", (Setter) p -> p.setBoolean(1, true), "true"},
            {"BF", "setString(yes)", (Setter) p -> p.setString(1, "yes"), "22018"},
            {"BF", "setDate", (Setter) p -> p.setDate(1, day), "07006"},
            {"I", "setString(12)", (Setter) p -> p.setString(1, " 12 "), "12"},
            {"I", "setBoolean(true)", (Setter) p -> p.setBoolean(1, true), "1"},
            {"I", "setString(x)", (Setter) p -> p.setString(1, "x"), "22018"},
            {"I", "setString(3000000000)", (Setter) p -> p.setString(1, "3000000000"), "22003"},
            {"N", "setString(12.25)", (Setter) p -> p.setString(1, "12.25"), "12.25"},
            {"DT", "setString(2024-02-29)", (Setter) p -> p.setString(1, "2024-02-29"), "2024-02-29"},
            {"DT", "setString(01.03.2024)", (Setter) p -> p.setString(1, "01.03.2024"), "2024-03-01"},
            {"DT", "setString(x)", (Setter) p -> p.setString(1, "x"), "22007"},
            {"DT", "setInt(5)", (Setter) p -> p.setInt(1, 5), "07006"},
            {"C", "setInt(42)", (Setter) p -> p.setInt(1, 42), "42"},
            {"C", "setDate", (Setter) p -> p.setDate(1, day), "2024-02-29"},
            {"C", "setDouble(1.5)", (Setter) p -> p.setDouble(1, 1.5), "1.5"},
            {"XB", "setString(ab)", (Setter) p -> p.setString(1, "ab"), "07006"},
        };
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE PS (ID INTEGER, BF BIT, I INTEGER, N NUMERIC(10,2), DT DATE, C CHAR(20), XB BINARY(4))");
            s.executeUpdate("INSERT INTO PS (ID) VALUES (1)");
            for (Object[] k : cases) {
                String column = (String) k[0];
                try (PreparedStatement p = c.prepareStatement("UPDATE PS SET " + column + " = ? WHERE ID = 1")) {
                    String got;
                    try {
                        ((Setter) k[2]).set(p);
                        p.executeUpdate();
                        try (ResultSet r = s.executeQuery("SELECT " + column + " FROM PS")) {
                            r.next();
                            got = String.valueOf(r.getObject(1)).trim();
                        }
                    } catch (SQLException e) {
                        got = e.getSQLState();
                    }
                    checkEq(k[3], got, column + " " + k[1]);
                    checkEq("none", stateOf(() -> {
                        p.setNull(1, java.sql.Types.NULL);
                        return p.executeUpdate();
                    }), column + " " + k[1] + ": the statement serves on");
                }
            }
            // A condition's placeholder converts alike.
            s.executeUpdate("UPDATE PS SET BF = B'1'");
            try (PreparedStatement p = c.prepareStatement("SELECT ID FROM PS WHERE BF = ?")) {
                List<String> found = new ArrayList<>();
                for (int flag : new int[] {1, 0}) {
                    p.setInt(1, flag);
                    found.add(String.join(",", JdbcExecutionTest.readFirstColumn(p.executeQuery())));
                }
                checkEq(List.of("1", ""), found, "rows WHERE BF = setInt(1), setInt(0)");
            }
            s.executeUpdate("DROP TABLE PS");
        }
    }

    // The classes of values the engine binds as they are (a value of another
    // class is converted): numbers, texts, dates and times, bits and binaries.
    static final int NUMBER = 0;
    static final int TEXT = 1;
    static final int MOMENT = 2;
    static final int BITS = 3;

    static int classOfType(int type) {
        switch (type) {
            case java.sql.Types.INTEGER: case java.sql.Types.SMALLINT: case java.sql.Types.NUMERIC:
            case java.sql.Types.DOUBLE: case java.sql.Types.FLOAT:
                return NUMBER;
            case java.sql.Types.CHAR: case java.sql.Types.VARCHAR:
                return TEXT;
            case java.sql.Types.DATE: case java.sql.Types.TIME: case java.sql.Types.TIMESTAMP:
                return MOMENT;
            default:
                return BITS;
        }
    }

    /** A stored value as the literal that stores it ("NULL", 1.5, 'x', {d '2024-02-29'}, B'1', CAST(...)). */
    static String literalOf(ResultSet r, int type) throws SQLException {
        String text = r.getString(1);
        if (text == null) {
            return "NULL";
        }
        switch (classOfType(type)) {
            case NUMBER: return text;
            case TEXT: return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'";
            case MOMENT:
                return type == java.sql.Types.DATE ? "{d '" + r.getDate(1) + "'}"
                    : type == java.sql.Types.TIME ? "{t '" + r.getTime(1) + "'}"
                    : "{ts '" + r.getTimestamp(1).toString().replaceFirst("\\.0$", "") + "'}";
            default:
                return type == java.sql.Types.BIT ? (r.getBoolean(1) ? "B'1'" : "B'0'")
                    : "CAST('" + text + "' AS BINARY(" + text.length() / 2 + "))";
        }
    }

    /** "refused SQLSTATE/code", or what the action answers. */
    static String outcome(Checks.Action action) {
        try {
            return String.valueOf(action.run());
        } catch (SQLException e) {
            return "refused " + e.getSQLState() + "/" + e.getErrorCode();
        } catch (Exception e) {
            return e.toString();
        }
    }

    private static int row;  // the key of the next row of SETTERS

    /** What stored() answers without the key of the row it stored. */
    static String withoutKey(String stored) {
        return stored.replaceFirst(" @\\d+$", "");
    }

    /** The value a binder (or, with binder null, the literal) stores at column into a new row: as its literal. */
    static String stored(Connection c, String column, int type, boolean update, Binder binder, String literal) {
        int k = ++row;
        return outcome(() -> {
            String value = binder != null ? "?" : literal;
            try (Statement s = c.createStatement()) {
                if (update) {
                    s.executeUpdate("INSERT INTO SETTERS (K) VALUES (" + k + ")");
                }
                String sql = update ? "UPDATE SETTERS SET " + column + " = " + value + " WHERE K = " + k
                    : "INSERT INTO SETTERS (K, " + column + ") VALUES (" + k + ", " + value + ")";
                try (PreparedStatement p = c.prepareStatement(sql)) {
                    if (binder != null) {
                        binder.bind(p, 1);
                    }
                    p.executeUpdate();
                }
                try (ResultSet r = s.executeQuery("SELECT " + column + " FROM SETTERS WHERE K = " + k)) {
                    r.next();
                    return literalOf(r, type) + (update ? "" : " @" + k);
                }
            }
        });
    }

    /** The keys of the rows WHERE column = the binder's value (or, with binder null, the literal). */
    static String found(Connection c, String column, Binder binder, String literal) {
        return outcome(() -> {
            String sql = "SELECT K FROM SETTERS WHERE SETTERS." + column + " = " + (binder != null ? "?" : literal) + " ORDER BY 1";
            try (PreparedStatement p = c.prepareStatement(sql)) {
                if (binder != null) {
                    binder.bind(p, 1);
                }
                return String.join(",", JdbcExecutionTest.readFirstColumn(p.executeQuery()));
            }
        });
    }

    // Every plain setter into a placeholder of every column type, in INSERT
    // VALUES, UPDATE SET and WHERE. A value of another class than the
    // column's binds as setObject(x, <the column's type>) binds it; every
    // value bound stores and compares as the literal of its own class does
    // (the setter's value when the column's class is its own, else the value
    // it was converted to). For a FLOAT column (its placeholder reports
    // DOUBLE) every value but a number was refused with -157 (53018).
    static void everySetterIntoEveryColumnType(Connection c) throws SQLException {
        java.sql.Date day = java.sql.Date.valueOf("2024-02-29");
        java.sql.Time time = java.sql.Time.valueOf("12:30:45");
        java.sql.Timestamp moment = java.sql.Timestamp.valueOf("2024-02-29 12:30:45");
        java.time.LocalDate localDay = java.time.LocalDate.of(2024, 3, 1);
        java.time.LocalTime localTime = java.time.LocalTime.of(8, 15);
        java.time.LocalDateTime localMoment = localDay.atTime(localTime);
        byte[] one = {0x31};
        Object[][] setters = {
            // the setter's name, the value it binds, the setter, the value's class, the value's literal
            {"setBoolean(true)", true, (Binder) (p, i) -> p.setBoolean(i, true), BITS, "B'1'"},
            {"setByte(7)", (byte) 7, (Binder) (p, i) -> p.setByte(i, (byte) 7), NUMBER, "7"},
            {"setShort(-3)", (short) -3, (Binder) (p, i) -> p.setShort(i, (short) -3), NUMBER, "-3"},
            {"setInt(1)", 1, (Binder) (p, i) -> p.setInt(i, 1), NUMBER, "1"},
            {"setLong(12)", 12L, (Binder) (p, i) -> p.setLong(i, 12L), NUMBER, "12"},
            {"setFloat(0.25)", 0.25f, (Binder) (p, i) -> p.setFloat(i, 0.25f), NUMBER, "0.25"},
            {"setDouble(1.5)", 1.5, (Binder) (p, i) -> p.setDouble(i, 1.5), NUMBER, "1.5"},
            {"setBigDecimal(2.75)", new java.math.BigDecimal("2.75"),
             (Binder) (p, i) -> p.setBigDecimal(i, new java.math.BigDecimal("2.75")), NUMBER, "2.75"},
            {"setString(1.5)", "1.5", (Binder) (p, i) -> p.setString(i, "1.5"), TEXT, "'1.5'"},
            {"setString(2024-02-29 12:30:45)", "2024-02-29 12:30:45",
             (Binder) (p, i) -> p.setString(i, "2024-02-29 12:30:45"), TEXT, "'2024-02-29 12:30:45'"},
            {"setObject(\"1\")", "1", (Binder) (p, i) -> p.setObject(i, "1"), TEXT, "'1'"},
            {"setBytes(0x31)", one, (Binder) (p, i) -> p.setBytes(i, one), BITS, "CAST('31' AS BINARY(1))"},
            {"setDate", day, (Binder) (p, i) -> p.setDate(i, day), MOMENT, "{d '2024-02-29'}"},
            {"setTime", time, (Binder) (p, i) -> p.setTime(i, time), MOMENT, "{t '12:30:45'}"},
            {"setTimestamp", moment, (Binder) (p, i) -> p.setTimestamp(i, moment), MOMENT, "{ts '2024-02-29 12:30:45'}"},
            {"setObject(LocalDate)", localDay, (Binder) (p, i) -> p.setObject(i, localDay), MOMENT, "{d '2024-03-01'}"},
            {"setObject(LocalTime)", localTime, (Binder) (p, i) -> p.setObject(i, localTime), MOMENT, "{t '08:15:00'}"},
            {"setObject(LocalDateTime)", localMoment, (Binder) (p, i) -> p.setObject(i, localMoment), MOMENT,
             "{ts '2024-03-01 08:15:00'}"},
        };
        String[][] columns = {
            {"I", "INTEGER"}, {"SM", "SMALLINT"}, {"N", "NUMERIC(10,2)"}, {"F", "FLOAT"}, {"C", "CHAR(30)"}, {"M", "TEXT"},
            {"DT", "DATE"}, {"TM", "TIME"}, {"TSP", "TIMESTAMP"}, {"BF", "BIT"}, {"BN", "BINARY(4)"}, {"BL", "BLOB"},
        };
        List<String> typeMismatches = new ArrayList<>();
        try (Statement s = c.createStatement()) {
            StringBuilder create = new StringBuilder("CREATE TABLE SETTERS (K INTEGER");
            for (String[] column : columns) {
                create.append(", ").append(column[0]).append(' ').append(column[1]);
            }
            s.executeUpdate(create.append(')').toString());
            int[] types = new int[columns.length];
            try (ResultSet r = s.executeQuery("SELECT * FROM SETTERS")) {
                for (int i = 0; i < columns.length; i++) {
                    types[i] = r.getMetaData().getColumnType(i + 2);
                }
            }
            for (int i = 0; i < columns.length; i++) {
                String column = columns[i][0];
                int type = types[i];
                for (Object[] setter : setters) {
                    String at = column + " " + columns[i][1] + " " + setter[0];
                    Binder plain = (Binder) setter[2];
                    Object value = setter[1];
                    Binder converted = (p, n) -> p.setObject(n, value, type);
                    boolean otherClass = (Integer) setter[3] != classOfType(type);
                    String inserted = stored(c, column, type, false, plain, null);
                    String storedLiteral = inserted.startsWith("refused") ? null : withoutKey(inserted);
                    // The literal of the value bound: the setter's own, or
                    // that of the value it was converted to.
                    String literal = otherClass ? storedLiteral : (String) setter[4];
                    String updated = stored(c, column, type, true, plain, null);
                    if (otherClass) {
                        checkEq(withoutKey(stored(c, column, type, false, converted, null)),
                                withoutKey(inserted), at + ": INSERT as setObject(x, " + type + ")");
                        checkEq(stored(c, column, type, true, converted, null), updated, at + ": UPDATE as setObject(x, " + type + ")");
                    }
                    if (literal != null) {
                        checkEq(withoutKey(stored(c, column, type, false, null, literal)),
                                withoutKey(inserted), at + ": INSERT as the literal " + literal);
                        checkEq(stored(c, column, type, true, null, literal), updated, at + ": UPDATE as the literal " + literal);
                    }
                    // Over the same rows: those stored above too.
                    String where = found(c, column, plain, null);
                    if (otherClass) {
                        checkEq(found(c, column, converted, null), where, at + ": WHERE as setObject(x, " + type + ")");
                    }
                    if (literal != null) {
                        checkEq(found(c, column, null, literal), where, at + ": WHERE as the literal " + literal);
                    }
                    checkEq(withoutKey(inserted), updated, at + ": UPDATE as INSERT");
                    // A BIT stores TRUE for the byte 0x31 but equals no binary value.
                    boolean bytesIntoBit = type == java.sql.Types.BIT && value instanceof byte[];
                    if (storedLiteral != null && !storedLiteral.equals("NULL") && !bytesIntoBit) {
                        String key = inserted.substring(inserted.lastIndexOf('@') + 1);
                        check(("," + where + ",").contains("," + key + ","), at + ": WHERE finds the row INSERT stored: " + where);
                    }
                    for (String answer : new String[] {inserted, updated, where}) {
                        if (answer.contains("53018")) {
                            typeMismatches.add(at);
                            break;
                        }
                    }
                }
            }
            checkEq(List.of(), typeMismatches, "setters refused as a type mismatch");
            // The faults as reported: a FLOAT column's placeholder took
            // numbers alone.
            String[][] floats = {
                {"setString(\"1.5\")", "1.5"}, {"setObject(\"1.5\")", "1.5"}, {"setBoolean(true)", "1.0"},
            };
            Binder[] floatBinders = {(p, i) -> p.setString(i, "1.5"), (p, i) -> p.setObject(i, "1.5"), (p, i) -> p.setBoolean(i, true)};
            for (int i = 0; i < floats.length; i++) {
                String got = stored(c, "F", java.sql.Types.DOUBLE, false, floatBinders[i], null);
                checkEq(floats[i][1], withoutKey(got), "FLOAT " + floats[i][0]);
                String key = got.substring(got.lastIndexOf('@') + 1);
                String where = found(c, "F", floatBinders[i], null);
                check(("," + where + ",").contains("," + key + ","), "WHERE F = " + floats[i][0] + " finds its row: " + where);
            }
            s.executeUpdate("DROP TABLE SETTERS");
        }
    }

    // In SQL text a BIT column takes BIT values: B'1', B'0', a text CAST to
    // BIT (TRUE when it reads as a whole number other than 0); a number, a
    // text or TRUE is refused as no value of its type.
    static void bitsInText(Connection c) throws SQLException {
        String[][] cases = {
            {"B'1'", "true"}, {"B'0'", "false"}, {"CAST('1' AS BIT)", "true"}, {"CAST('7' AS BIT)", "true"},
            {"CAST('abc' AS BIT)", "false"}, {"1", "42W04"}, {"'1'", "42W04"}, {"TRUE", "42W04"},
        };
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE BITC (ID INTEGER, FLAG BIT)");
            s.executeUpdate("INSERT INTO BITC (ID) VALUES (1)");
            for (String[] k : cases) {
                String got;
                try {
                    s.executeUpdate("UPDATE BITC SET FLAG = " + k[0]);
                    try (ResultSet r = s.executeQuery("SELECT FLAG FROM BITC")) {
                        r.next();
                        got = String.valueOf(r.getObject(1));
                    }
                } catch (SQLException e) {
                    got = e.getSQLState();
                }
                checkEq(k[1], got, "SET FLAG = " + k[0]);
            }
            s.executeUpdate("DROP TABLE BITC");
        }
    }

    // Tools call the driver's objects by method name through reflection on
    // their own classes: every class that answers java.sql is public (the
    // metadata classes were not, and every call was refused).
    static void reflection(Connection c) throws SQLException {
        try (Statement s = c.createStatement(); Statement idle = c.createStatement()) {
            s.executeUpdate("CREATE TABLE RF (ID INTEGER)");
            try (PreparedStatement p = c.prepareStatement("SELECT ID FROM RF WHERE ID = ?");
                 ResultSet r = s.executeQuery("SELECT ID FROM RF"); ResultSet types = c.getMetaData().getTypeInfo()) {
                Object[][] targets = {
                    {c.getMetaData(), DatabaseMetaData.class, false},
                    {r.getMetaData(), ResultSetMetaData.class, false},
                    {types.getMetaData(), ResultSetMetaData.class, false},
                    {r, ResultSet.class, true},
                    {c, Connection.class, true},
                    {idle, Statement.class, true},
                    {p, PreparedStatement.class, true},
                };
                for (Object[] t : targets) {
                    checkEq(List.of(), schema.ReflectedInfo.uncallable(t[0], (Class<?>) t[1], (Boolean) t[2]),
                            "methods of " + t[0].getClass().getName() + " that reflection cannot call");
                }
            }
            s.executeUpdate("DROP TABLE RF");
        }
    }
}
