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
