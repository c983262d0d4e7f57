// The java.sql contract as pools, frameworks and tools use it, through
// java.sql only, over the engine library itself: Driver objects of one
// process share a directory and let its lock file go after its last
// connection (a child JVM works in it then), NULL parameters of any type
// bind to any column, setObject converts to its target type, streams with
// and without a length bind as their values, the date and time getters
// convert between the kinds, the query timeout cancels the run, an
// interrupted thread's wait for a table ends as a cancel does, and abort
// closes at once and releases through its executor.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.failure;
import static com.loma.sql.Checks.stateOf;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.SQLTimeoutException;
import java.sql.Statement;
import java.sql.Timestamp;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;

public final class JdbcContractTest {
    private JdbcContractTest() {}

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("--child")) {
            childWrites(Path.of(args[1]));
            return;
        }
        Path dir = Files.createTempDirectory("jdbccontract");
        try {
            driverObjectsShareADirectory(Files.createDirectory(dir.resolve("shared")));
            lockLetGoAfterTheLastClose(Files.createDirectory(dir.resolve("handover")));
            nullParameters(dir);
            setObjectConverts(dir);
            streamParameters(dir);
            dateAndTimeGettersConvert(dir);
            queryTimeout(dir);
            interruptedWaits(dir);
            abortThroughTheExecutor(dir);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcContractTest");
    }

    // A Driver object of its own (a pool's driverClassName, a second build
    // task, SimpleDriverDataSource(new Driver())) connects where
    // DriverManager's does, also while the other's connection is open, and
    // both see each other's rows. A second Driver object was refused with
    // 821 "database directory in use".
    static void driverObjectsShareADirectory(Path dir) throws SQLException {
        DriverManager.getConnection(url(dir)).close();
        try (Connection first = new Driver().connect(url(dir), new Properties());
             Connection second = new Driver().connect(url(dir), new Properties());
             Connection third = DriverManager.getConnection(url(dir));
             Statement s1 = first.createStatement();
             Statement s2 = second.createStatement()) {
            s1.executeUpdate("CREATE TABLE SHARED (N INTEGER)");
            s1.executeUpdate("INSERT INTO SHARED (N) VALUES (1)");
            s2.executeUpdate("INSERT INTO SHARED (N) VALUES (2)");
            try (Statement s3 = third.createStatement()) {
                checkEq(List.of("1", "2"), JdbcExecutionTest.readFirstColumn(s3.executeQuery("SELECT N FROM SHARED ORDER BY N")),
                        "rows written through two Driver objects");
            }
        }
        Driver own = new Driver();
        check(own.recover(url(dir)), "recover through another Driver object");
        try (Connection c = own.connect(url(dir), new Properties()); Statement s = c.createStatement()) {
            checkEq(List.of("1", "2"), JdbcExecutionTest.readFirstColumn(s.executeQuery("SELECT N FROM SHARED ORDER BY N")),
                    "rows after the recover");
        }
    }

    // The child JVM: prints the SQLSTATE its connect fails with, or changes
    // the table and prints "written".
    static void childWrites(Path dir) {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("UPDATE HANDOVER SET N = N + 100");
            s.executeUpdate("INSERT INTO HANDOVER (N, NOTE) VALUES (3, 'from the child')");
            System.out.println("written");
        } catch (SQLException e) {
            System.out.println(e.getSQLState());
        }
    }

    static String runChild(Path dir) throws IOException, InterruptedException {
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder builder = new ProcessBuilder(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
                                                    "-cp", System.getProperty("java.class.path"),
                                                    JdbcContractTest.class.getName(), "--child", dir.toString());
        builder.redirectError(ProcessBuilder.Redirect.INHERIT);
        Process child = builder.start();
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
        int exit = child.waitFor();
        return exit == 0 ? out : out + " (exit " + exit + ")";
    }

    // While a connection is open another process is kept out (55006); once
    // the last one closes, the lock file is let go while this JVM lives on,
    // the other process works in the directory, and the next connection
    // here takes the lock again and reads the other process's rows, not the
    // pages it had cached. The lock was held until the JVM ended.
    static void lockLetGoAfterTheLastClose(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE HANDOVER (N INTEGER INDEX, NOTE CHAR(300))");
            s.executeUpdate("INSERT INTO HANDOVER (N, NOTE) VALUES (1, 'one')");
            s.executeUpdate("INSERT INTO HANDOVER (N, NOTE) VALUES (2, 'two')");
            checkEq(List.of("1", "2"), JdbcExecutionTest.readFirstColumn(s.executeQuery("SELECT N FROM HANDOVER WHERE N > 0")),
                    "rows before the hand-over");
            checkEq("55006", runChild(dir), "another process while a connection is open");
        }
        checkEq("written", runChild(dir), "another process after the last connection closed");
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            checkEq(List.of("3", "101", "102"),
                    JdbcExecutionTest.readFirstColumn(s.executeQuery("SELECT N FROM HANDOVER WHERE N > 0 ORDER BY N")),
                    "the other process's rows, through the index");
            checkEq(List.of("from the child"),
                    JdbcExecutionTest.readFirstColumn(s.executeQuery("SELECT NOTE FROM HANDOVER WHERE N = 3")),
                    "the other process's memo");
            checkEq("55006", runChild(dir), "another process once a connection took the lock again");
        }
    }

    interface Binder {
        void bind(PreparedStatement p, int index) throws SQLException;
    }

    // A NULL of any type binds to a column of any type and compares in
    // WHERE (NULL equals NULL here). setNull(i, Types.NULL) and
    // setObject(i, null) bound a NUMERIC NULL that CHAR, DATE, TIMESTAMP,
    // TEXT and BIT columns refused with -157, as BIT refused Types.BOOLEAN.
    static void nullParameters(Path dir) throws SQLException {
        String[] columns = {"CCHAR", "CDATE", "CSTAMP", "CMEMO", "CBIT", "CNUM", "CINT", "CFLOAT", "CTIME", "CVAR"};
        Object[][] binders = {
            {"setNull(NULL)", (Binder) (p, i) -> p.setNull(i, Types.NULL)},
            {"setObject(null)", (Binder) (p, i) -> p.setObject(i, null)},
            {"setNull(BOOLEAN)", (Binder) (p, i) -> p.setNull(i, Types.BOOLEAN)},
            {"setNull(VARCHAR)", (Binder) (p, i) -> p.setNull(i, Types.VARCHAR)},
            {"setNull(INTEGER)", (Binder) (p, i) -> p.setNull(i, Types.INTEGER)},
            {"setNull(DATE)", (Binder) (p, i) -> p.setNull(i, Types.DATE)},
            {"setString(null)", (Binder) (p, i) -> p.setString(i, null)},
            {"setTimestamp(null)", (Binder) (p, i) -> p.setTimestamp(i, null)},
            {"setObject(null, BIT)", (Binder) (p, i) -> p.setObject(i, null, Types.BIT)},
        };
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE NULLS (K INTEGER, CCHAR CHAR(10), CDATE DATE, CSTAMP TIMESTAMP, CMEMO TEXT, CBIT BIT, "
                            + "CNUM NUMERIC(8,2), CINT INTEGER, CFLOAT FLOAT, CTIME TIME, CVAR VARCHAR(20))");
            // Row 0 holds a value in every column: no NULL compares equal to it.
            try (PreparedStatement p = c.prepareStatement("INSERT INTO NULLS (K, CCHAR, CDATE, CSTAMP, CMEMO, CBIT, CNUM, "
                                                          + "CINT, CFLOAT, CTIME, CVAR) VALUES (0, 'c', {d '2024-05-17'}, "
                                                          + "{ts '2024-05-17 10:11:12'}, 'x', ?, 1.5, 7, 2.5, {t '10:11:12'}, 'v')")) {
                p.setBoolean(1, true);
                p.executeUpdate();
            }
            // Every row but row 0 holds NULL in every column but K: a NULL
            // bound to any column finds them all.
            int key = 0;
            List<String> keys = new ArrayList<>();
            for (String column : columns) {
                try (PreparedStatement insert = c.prepareStatement("INSERT INTO NULLS (K, " + column + ") VALUES (?, ?)");
                     PreparedStatement equal = c.prepareStatement("SELECT K FROM NULLS WHERE " + column + " = ? ORDER BY K");
                     PreparedStatement read = c.prepareStatement("SELECT " + column + " FROM NULLS WHERE K = ?")) {
                    for (Object[] b : binders) {
                        Binder binder = (Binder) b[1];
                        String what = b[0] + " into " + column;
                        key++;
                        final int k = key;
                        String bound = failure(() -> {
                            insert.setInt(1, k);
                            binder.bind(insert, 2);
                            return insert.executeUpdate();
                        });
                        checkEq("none: 1", bound, what);
                        if (!bound.equals("none: 1")) {
                            continue;
                        }
                        keys.add(Integer.toString(k));
                        read.setInt(1, k);
                        try (ResultSet r = read.executeQuery()) {
                            check(r.next() && r.getObject(1) == null && r.wasNull(), what + ": read back as NULL");
                        }
                        binder.bind(equal, 1);
                        checkEq(keys, JdbcExecutionTest.readFirstColumn(equal.executeQuery()), what + ": rows equal to it");
                    }
                }
            }
        }
    }

    // setObject(i, x, targetSqlType) converts x to the target type as the
    // JDBC conversion table says, and refuses what it cannot convert (a
    // text that is no number 22018, no date 22007, a number out of range
    // 22003, a pair without a conversion 07006). The target type was
    // ignored: setObject(2, "42", Types.INTEGER) bound a text, refused -157.
    static void setObjectConverts(Path dir) throws SQLException {
        Timestamp stamp = Timestamp.valueOf("2024-05-17 10:11:12");
        Object[][] cases = {
            // value, target type (a JDBCType: the SQLType overload), scale or -1, column, read back or SQLSTATE
            {"42", Types.INTEGER, -1, "CINT", "42"},
            {" 7 ", Types.SMALLINT, -1, "CINT", "7"},
            {"42", java.sql.JDBCType.INTEGER, -1, "CINT", "42"},
            {5000000000L, Types.INTEGER, -1, "CINT", "22003"},
            {"300", Types.TINYINT, -1, "CINT", "22003"},
            {"abc", Types.INTEGER, -1, "CINT", "22018"},
            {true, Types.INTEGER, -1, "CINT", "1"},
            {2.9, Types.INTEGER, -1, "CINT", "2"},
            {"-12", Types.BIGINT, -1, "CINT", "-12"},
            {"2147483647.9", Types.INTEGER, -1, "CINT", "2147483647"},
            {"-32768.9", Types.SMALLINT, -1, "CINT", "-32768"},
            // a vast exponent is judged without writing out its digits
            {"1E+999999999", Types.INTEGER, -1, "CINT", "22003"},
            {"-1E+999999999", Types.BIGINT, -1, "CINT", "22003"},
            {"1E-999999999", Types.INTEGER, -1, "CINT", "0"},
            {"1E+999999999", Types.NUMERIC, 2, "CNUM", "22003"},
            {"1E+999999999", Types.NUMERIC, -1, "CNUM", "22003"},
            {"1E-999999999", Types.DECIMAL, 2, "CNUM", "0"},
            {"1E-999999999", Types.NUMERIC, -1, "CNUM", "22003"},
            {"0.005", Types.NUMERIC, 2, "CNUM", "0.01"},
            {"0.0049", Types.NUMERIC, 2, "CNUM", "0"},
            {"3.25", Types.NUMERIC, -1, "CNUM", "3.25"},
            {3.14159, Types.DECIMAL, 2, "CNUM", "3.14"},
            {12, Types.NUMERIC, -1, "CNUM", "12"},
            {"2.5", Types.DOUBLE, -1, "CFLOAT", "2.5"},
            {new BigDecimal("0.125"), Types.FLOAT, -1, "CFLOAT", "0.125"},
            {42, Types.VARCHAR, -1, "CCHAR", "42"},
            {new BigDecimal("1E+3"), Types.CHAR, -1, "CCHAR", "1000"},
            {java.sql.Date.valueOf("2024-05-17"), Types.VARCHAR, -1, "CCHAR", "2024-05-17"},
            {new byte[] {1}, Types.VARCHAR, -1, "CCHAR", "07006"},
            {"true", Types.BIT, -1, "CBIT", "1"},
            {"0", Types.BOOLEAN, -1, "CBIT", "0"},
            {5, Types.BIT, -1, "CBIT", "1"},
            {"maybe", Types.BIT, -1, "CBIT", "22018"},
            {"2024-05-17", Types.DATE, -1, "CDATE", "17.05.2024"},
            {"17.05.2024", Types.DATE, -1, "CDATE", "17.05.2024"},
            {stamp, Types.DATE, -1, "CDATE", "17.05.2024"},
            {LocalDateTime.of(2024, 5, 17, 23, 59), Types.DATE, -1, "CDATE", "17.05.2024"},
            {"2024-02-30", Types.DATE, -1, "CDATE", "22007"},
            {java.sql.Time.valueOf("10:11:12"), Types.DATE, -1, "CDATE", "07006"},
            {"10:11:12", Types.TIME, -1, "CTIME", "10:11:12"},
            {stamp, Types.TIME, -1, "CTIME", "10:11:12"},
            {"2024-05-17 10:11:12", Types.TIMESTAMP, -1, "CSTAMP", "2024-05-17 10:11:12"},
            {java.sql.Date.valueOf("2024-05-17"), Types.TIMESTAMP, -1, "CSTAMP", "2024-05-17 00:00:00"},
            {LocalDate.of(2024, 5, 17), Types.TIMESTAMP, -1, "CSTAMP", "2024-05-17 00:00:00"},
            {"17.05.2024 08:09", Types.TIMESTAMP, -1, "CSTAMP", "2024-05-17 08:09:00"},
            {new java.util.Date(stamp.getTime()), Types.DATE, -1, "CDATE", "17.05.2024"},
            {calendarOf(stamp), Types.TIMESTAMP, -1, "CSTAMP", "2024-05-17 10:11:12"},
            // JAVA_OBJECT: setObject(i, x) without a target, as its class maps
            {new java.util.Date(stamp.getTime()), Types.JAVA_OBJECT, -1, "CSTAMP", "2024-05-17 10:11:12"},
            {calendarOf(stamp), Types.JAVA_OBJECT, -1, "CSTAMP", "2024-05-17 10:11:12"},
        };
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE CONV (K INTEGER, CINT INTEGER, CNUM NUMERIC(10,3), CFLOAT FLOAT, CCHAR CHAR(40), "
                            + "CBIT BIT, CDATE DATE, CTIME TIME, CSTAMP TIMESTAMP)");
            int key = 0;
            for (Object[] t : cases) {
                key++;
                final int k = key;
                String column = (String) t[3];
                String what = "setObject(" + (t[0] instanceof java.util.Calendar ? "a Calendar" : t[0]) + ", " + t[1] + ", " + t[2]
                              + ") into " + column;
                try (PreparedStatement insert = c.prepareStatement("INSERT INTO CONV (K, " + column + ") VALUES (?, ?)");
                     PreparedStatement read = c.prepareStatement("SELECT " + column + " FROM CONV WHERE K = ?")) {
                    String state = String.valueOf(stateOf(() -> {
                        insert.setInt(1, k);
                        int scale = (Integer) t[2];
                        if (t[1] instanceof java.sql.SQLType) {
                            insert.setObject(2, t[0], (java.sql.SQLType) t[1]);
                        } else if (scale >= 0) {
                            insert.setObject(2, t[0], (Integer) t[1], scale);
                        } else {
                            insert.setObject(2, t[0], (Integer) t[1]);
                        }
                        return insert.executeUpdate();
                    }));
                    String got = state;
                    if (state.equals("none")) {
                        read.setInt(1, k);
                        try (ResultSet r = read.executeQuery()) {
                            got = r.next() ? String.valueOf(r.getString(1)).trim() : "no row";
                        }
                        if (column.equals("CNUM") || column.equals("CFLOAT")) {
                            got = new BigDecimal(got).stripTrailingZeros().toPlainString();
                        }
                    }
                    checkEq(t[4], got, what);
                }
            }
        }
    }

    /** A stream that hands out at most 7 bytes a read, as a socket or a pipe may. */
    static java.io.InputStream trickle(byte[] bytes) {
        return new java.io.ByteArrayInputStream(bytes) {
            @Override
            public synchronized int read(byte[] b, int off, int len) {
                return super.read(b, off, Math.min(len, 7));
            }
        };
    }

    // The stream setters, with a length and without one (as OpenJPA binds
    // a byte[] and Spring's LOB handlers a text), bind the stream's whole
    // content, also when it arrives in small reads; a null stream binds
    // NULL. The setters without a length were refused with 0A000.
    static void streamParameters(Path dir) throws SQLException {
        byte[] binary = new byte[20_000];
        for (int i = 0; i < binary.length; i++) binary[i] = (byte) (i * 31);
        String memo = "Grüße aus Köln, ".repeat(1_000);
        Object[][] cases = {
            // setter, column, value read back (null: NULL)
            {(Binder) (p, i) -> p.setBinaryStream(i, trickle(binary)), "CBIN", binary},
            {(Binder) (p, i) -> p.setBinaryStream(i, trickle(binary), binary.length), "CBIN", binary},
            {(Binder) (p, i) -> p.setBinaryStream(i, trickle(binary), 5L), "CBIN", java.util.Arrays.copyOf(binary, 5)},
            {(Binder) (p, i) -> p.setBinaryStream(i, null), "CBIN", null},
            {(Binder) (p, i) -> p.setCharacterStream(i, new java.io.StringReader(memo)), "CMEMO", memo},
            {(Binder) (p, i) -> p.setCharacterStream(i, new java.io.StringReader(memo), 3), "CMEMO", "Grü"},
            {(Binder) (p, i) -> p.setCharacterStream(i, null), "CMEMO", null},
            {(Binder) (p, i) -> p.setAsciiStream(i, trickle("plain text".getBytes(StandardCharsets.US_ASCII))),
             "CCHAR", "plain text"},
            {(Binder) (p, i) -> p.setAsciiStream(i, trickle("plain text".getBytes(StandardCharsets.US_ASCII)), 5L),
             "CCHAR", "plain"},
        };
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE STREAMS (K INTEGER, CBIN BLOB, CMEMO TEXT, CCHAR CHAR(20))");
            int key = 0;
            for (Object[] t : cases) {
                key++;
                final int k = key;
                String column = (String) t[1];
                String what = "stream case " + k + " into " + column;
                try (PreparedStatement insert = c.prepareStatement("INSERT INTO STREAMS (K, " + column + ") VALUES (?, ?)");
                     PreparedStatement read = c.prepareStatement("SELECT " + column + " FROM STREAMS WHERE K = ?")) {
                    String bound = failure(() -> {
                        insert.setInt(1, k);
                        ((Binder) t[0]).bind(insert, 2);
                        return insert.executeUpdate();
                    });
                    checkEq("none: 1", bound, what);
                    if (!bound.equals("none: 1")) {
                        continue;
                    }
                    read.setInt(1, k);
                    try (ResultSet r = read.executeQuery()) {
                        r.next();
                        checkEq(t[2], t[2] instanceof byte[] ? r.getBytes(1) : r.getString(1), what + ": read back");
                    }
                }
            }
        }
    }

    static java.util.Calendar calendarOf(Timestamp stamp) {
        java.util.Calendar calendar = java.util.Calendar.getInstance();
        calendar.setTimeInMillis(stamp.getTime());
        return calendar;
    }

    // The date and time getters convert between the kinds (a date's
    // timestamp is its midnight, a timestamp's date its day and its time
    // its time of day, a time's timestamp that time on 1970-01-01) and read
    // the date or time a text spells; what they cannot convert they refuse.
    // getTimestamp of a DATE, getTime of a TIMESTAMP and getDate of a date
    // text answered null while wasNull() was false.
    static void dateAndTimeGettersConvert(Path dir) throws SQLException {
        Object[][] cases = {
            // column, getter, answer (its text) or SQLSTATE
            {"CDATE", "getTimestamp", "2024-05-17 00:00:00.0"},
            {"CDATE", "getDate", "2024-05-17"},
            {"CDATE", "getTime", "07006"},
            {"CDATE", "LocalDateTime", "2024-05-17T00:00"},
            {"CSTAMP", "getTime", "10:11:12"},
            {"CSTAMP", "getDate", "2024-05-17"},
            {"CSTAMP", "LocalDate", "2024-05-17"},
            {"CTIME", "getTimestamp", "1970-01-01 10:11:12.0"},
            {"CTIME", "getDate", "07006"},
            {"DAYTEXT", "getDate", "2024-05-17"},
            {"DAYTEXT", "getTimestamp", "2024-05-17 00:00:00.0"},
            {"DAYTEXT", "getTime", "22007"},
            {"STAMPTEXT", "getDate", "2024-05-17"},
            {"STAMPTEXT", "getTime", "08:09:10"},
            {"STAMPTEXT", "getTimestamp", "2024-05-17 08:09:10.0"},
            {"BADTEXT", "getDate", "22007"},
            {"BADTEXT", "getTimestamp", "22007"},
            {"CINT", "getDate", "07006"},
            {"CINT", "getTimestamp", "07006"},
        };
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE GETS (K INTEGER, CDATE DATE, CTIME TIME, CSTAMP TIMESTAMP, DAYTEXT CHAR(20), "
                            + "STAMPTEXT CHAR(30), BADTEXT CHAR(10), CINT INTEGER)");
            s.executeUpdate("INSERT INTO GETS (K, CDATE, CTIME, CSTAMP, DAYTEXT, STAMPTEXT, BADTEXT, CINT) VALUES (1, "
                            + "{d '2024-05-17'}, {t '10:11:12'}, {ts '2024-05-17 10:11:12'}, '2024-05-17', "
                            + "'17.05.2024 08:09:10', 'abc', 5)");
            s.executeUpdate("INSERT INTO GETS (K) VALUES (2)");
            try (ResultSet r = s.executeQuery("SELECT * FROM GETS ORDER BY K")) {
                check(r.next(), "the row of values");
                for (Object[] t : cases) {
                    String column = (String) t[0];
                    String getter = (String) t[1];
                    String what = getter + " of " + column;
                    Object[] answer = new Object[1];
                    String state = String.valueOf(stateOf(() -> answer[0] = get(r, getter, column)));
                    checkEq(t[2], state.equals("none") ? String.valueOf(answer[0]) : state, what);
                    if (state.equals("none")) {
                        checkEq(false, r.wasNull(), what + ": wasNull");
                    }
                }
                check(r.next(), "the row of NULLs");
                for (Object[] t : cases) {
                    String what = t[1] + " of a NULL " + t[0];
                    checkEq("null true", failure(() -> get(r, (String) t[1], (String) t[0]) + " " + r.wasNull())
                                             .replace("none: ", ""), what);
                }
            }
        }
    }

    static Object get(ResultSet r, String getter, String column) throws SQLException {
        switch (getter) {
            case "getDate": return r.getDate(column);
            case "getTime": return r.getTime(column);
            case "getTimestamp": return r.getTimestamp(column);
            case "LocalDate": return r.getObject(column, LocalDate.class);
            case "LocalDateTime": return r.getObject(column, LocalDateTime.class);
            default: throw new IllegalArgumentException(getter);
        }
    }

    // "class SQLSTATE" of what the action throws, or "none".
    static String thrown(Checks.Action action) {
        try {
            action.run();
            return "none";
        } catch (SQLException e) {
            return e.getClass().getSimpleName() + " " + e.getSQLState();
        } catch (Exception e) {
            return e.toString();
        }
    }

    // The outcome of a run on another thread that a working timeout ends:
    // one that never ends by itself is let go after a minute (the holder's
    // transaction rolled back), so the test reports it instead of hanging.
    static String outcomeOf(ExecutorService pool, Checks.Action run, Connection holder) throws Exception {
        Future<String> outcome = pool.submit(() -> thrown(run));
        try {
            return outcome.get(60, TimeUnit.SECONDS);
        } catch (java.util.concurrent.TimeoutException e) {
            if (holder != null) {
                holder.rollback();
            }
            return "no timeout: " + outcome.get();
        }
    }

    // setQueryTimeout(1) cancels a run still going after a second, as
    // cancel() does: SQLTimeoutException with SQLSTATE HYT00, the open
    // transaction rolled back; the statement serves on. Both a run waiting
    // for a table another transaction holds and a long join. The timeout
    // was stored and ignored: both ran until they ended by themselves.
    static void queryTimeout(Path dir) throws Exception {
        ExecutorService pool = Executors.newSingleThreadExecutor();
        try (Connection holder = DriverManager.getConnection(url(dir));
             Connection waiter = DriverManager.getConnection(url(dir));
             Statement hs = holder.createStatement();
             Statement ws = waiter.createStatement()) {
            makeHeldAndOwn(hs, "HELD", "OWN");
            holder.setAutoCommit(false);
            hs.executeUpdate("UPDATE HELD SET N = 2");
            waiter.setAutoCommit(false);
            ws.executeUpdate("INSERT INTO OWN (N) VALUES (1)");
            ws.setQueryTimeout(1);
            checkEq(1, ws.getQueryTimeout(), "the timeout set");
            checkEq("SQLTimeoutException HYT00", outcomeOf(pool, () -> ws.executeUpdate("UPDATE HELD SET N = 3"), holder),
                    "a run waiting for a held table");
            checkEq(List.of("0"), JdbcExecutionTest.readFirstColumn(ws.executeQuery("SELECT COUNT(*) FROM OWN")),
                    "the open transaction rolled back");
            holder.commit();
            checkEq(1, ws.executeUpdate("UPDATE HELD SET N = 3"), "the statement serves on within its timeout");
            waiter.commit();

            makeBig(hs);
            holder.commit();
            try (PreparedStatement p = waiter.prepareStatement(
                     "SELECT COUNT(*) FROM BIG X1, BIG X2, BIG X3 WHERE X1.N + X2.N + X3.N = ?")) {
                p.setQueryTimeout(1);
                p.setInt(1, -1);
                checkEq("SQLTimeoutException HYT00", outcomeOf(pool, p::executeQuery, null), "a long join");
                p.setQueryTimeout(0);
                try (PreparedStatement quick = waiter.prepareStatement("SELECT COUNT(*) FROM BIG WHERE N = ?")) {
                    quick.setQueryTimeout(1);
                    quick.setInt(1, 7);
                    checkEq(List.of("1"), JdbcExecutionTest.readFirstColumn(quick.executeQuery()), "a quick run with a timeout");
                }
            }
        } finally {
            pool.shutdownNow();
        }
    }

    // A thread whose interrupt status is set (a pool's or an executor's
    // shutdown, Future.cancel(true)) and that must wait for a table another
    // connection's transaction holds ends the wait as cancel() does:
    // SQLException with SQLSTATE HY008, its own open transaction rolled
    // back, the status still set for its caller; so does a thread
    // interrupted while it waits. Neither burns a core meanwhile. The
    // interrupted thread spun on the wait until the holder let go, its CPU
    // time the whole wait, and then ran the statement.
    static void interruptedWaits(Path dir) throws Exception {
        final long holdMillis = 2000;  // how long the holder keeps the table for a waiter that does not stop
        try (Connection holder = DriverManager.getConnection(url(dir));
             Connection waiter = DriverManager.getConnection(url(dir));
             Statement hs = holder.createStatement();
             Statement ws = waiter.createStatement()) {
            makeHeldAndOwn(hs, "IHELD", "IOWN");
            holder.setAutoCommit(false);
            waiter.setAutoCommit(false);
            for (boolean before : new boolean[] {true, false}) {
                String when = before ? "interrupted before the wait" : "interrupted while it waits";
                hs.executeUpdate("UPDATE IHELD SET N = N + 1");
                ws.executeUpdate("INSERT INTO IOWN (N) VALUES (1)");
                String[] outcome = new String[1];
                long[] cpuNanos = new long[1];
                boolean[] statusKept = new boolean[1];
                Thread reader = new Thread(() -> {
                    ThreadMXBean threads = ManagementFactory.getThreadMXBean();
                    if (before) {
                        Thread.currentThread().interrupt();
                    }
                    long cpu = threads.getCurrentThreadCpuTime();
                    outcome[0] = failure(() -> JdbcExecutionTest.readFirstColumn(ws.executeQuery("SELECT N FROM IHELD")));
                    cpuNanos[0] = threads.getCurrentThreadCpuTime() - cpu;
                    statusKept[0] = Thread.interrupted();
                });
                reader.start();
                if (!before) {
                    // Asleep in the driver's wait for the table's event.
                    long until = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
                    while (reader.getState() != Thread.State.TIMED_WAITING && System.nanoTime() < until) {
                        Thread.sleep(1);
                    }
                    reader.interrupt();
                }
                reader.join(holdMillis);
                holder.commit();
                reader.join();
                check(outcome[0].startsWith("820 HY008 thread interrupted while waiting for table IHELD"),
                      when + ": " + outcome[0]);
                check(statusKept[0], when + ": the interrupt status kept");
                check(cpuNanos[0] < holdMillis * 1_000_000 / 4, when + ": CPU time " + cpuNanos[0] / 1_000_000 + " ms");
                checkEq(List.of("0"), JdbcExecutionTest.readFirstColumn(ws.executeQuery("SELECT COUNT(*) FROM IOWN")),
                        when + ": the open transaction rolled back");
            }
        }
    }

    // abort (refused before) closes the connection at once and ends the run
    // of another thread, here one waiting for a table another transaction
    // holds; the rest of the close is the executor's work: once it has run,
    // the aborted transaction is rolled back and its table free. Without an
    // executor it is refused; on a closed connection it does nothing.
    static void abortThroughTheExecutor(Path dir) throws Exception {
        try (Connection holder = DriverManager.getConnection(url(dir)); Statement hs = holder.createStatement()) {
            makeHeldAndOwn(hs, "AHELD", "AOWN");
            checkEq("HY009", stateOf(() -> { holder.abort(null); return null; }), "abort without an executor");
            check(!holder.isClosed(), "a connection whose abort was refused stays open");
            Connection aborted = DriverManager.getConnection(url(dir));
            aborted.setAutoCommit(false);
            Statement as = aborted.createStatement();
            as.executeUpdate("INSERT INTO AOWN (N) VALUES (1)");
            holder.setAutoCommit(false);
            hs.executeUpdate("UPDATE AHELD SET N = N + 1");
            String[] outcome = new String[1];
            Thread reader = new Thread(
                () -> outcome[0] = failure(() -> JdbcExecutionTest.readFirstColumn(as.executeQuery("SELECT N FROM AHELD"))));
            reader.start();
            long until = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
            while (reader.getState() != Thread.State.TIMED_WAITING && System.nanoTime() < until) {
                Thread.sleep(1);
            }
            List<Runnable> executor = new ArrayList<>();
            aborted.abort(executor::add);
            check(aborted.isClosed(), "an aborted connection is closed at once");
            checkEq("08003", stateOf(aborted::createStatement), "an aborted connection refuses");
            reader.join(TimeUnit.SECONDS.toMillis(20));  // a bound only: the run must end without the holder's commit
            holder.commit();
            reader.join();
            check(outcome[0].startsWith("820 HY008"), "the run of another thread ended by abort: " + outcome[0]);
            checkEq(1, executor.size(), "the rest of the close handed to the executor");
            executor.forEach(Runnable::run);
            hs.setQueryTimeout(20);  // a bound only: the table must be free at once
            checkEq("none: 1", failure(() -> hs.executeUpdate("INSERT INTO AOWN (N) VALUES (2)")),
                    "the aborted connection's table free once the executor ran");
            holder.commit();
            checkEq(List.of("2"), JdbcExecutionTest.readFirstColumn(hs.executeQuery("SELECT N FROM AOWN")),
                    "the aborted transaction rolled back");
            aborted.abort(executor::add);
            aborted.close();
            checkEq(1, executor.size(), "abort of a closed connection does nothing");
            holder.setAutoCommit(true);
        }
    }

    // A table of one row for a holder's transaction to keep, and one for the
    // waiter's own transaction to change.
    static void makeHeldAndOwn(Statement s, String held, String own) throws SQLException {
        s.executeUpdate("CREATE TABLE " + held + " (N INTEGER)");
        s.executeUpdate("CREATE TABLE " + own + " (N INTEGER)");
        s.executeUpdate("INSERT INTO " + held + " (N) VALUES (1)");
    }

    // 400 rows: a join of three copies has 64 million combinations.
    static void makeBig(Statement s) throws SQLException {
        s.executeUpdate("CREATE TABLE BIG (N INTEGER)");
        for (int i = 0; i < 400; i++) {
            s.executeUpdate("INSERT INTO BIG (N) VALUES (" + i + ")");
        }
    }
}
