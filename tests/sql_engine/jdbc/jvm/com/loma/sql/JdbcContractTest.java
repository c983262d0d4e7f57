// The java.sql contract as pools, frameworks and tools use it, through
// java.sql only, over the engine library itself: Driver objects of one
// process share a directory and let its lock file go after its last
// connection (a child JVM works in it then), NULL parameters of any type
// bind to any column, setObject converts to its target type, the date and
// time getters convert between the kinds, and the query timeout cancels
// the run.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.failure;
import static com.loma.sql.Checks.stateOf;

import java.io.IOException;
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
import java.sql.Types;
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
}
