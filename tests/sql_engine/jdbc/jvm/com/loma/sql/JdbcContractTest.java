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

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.List;
import java.util.Properties;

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
}
