// The driver under a connection pool (HikariCP) and Spring's JDBC support,
// as applications run them: a JdbcTemplate over the pool with a prepared
// batch (batchUpdate(sql, args)), row maps by column label, and
// TransactionTemplate transactions that commit, roll back when marked so
// and roll back when their callback throws. Only java.sql reaches the
// driver; the pool finds it by its URL through DriverManager.
package pool;

import com.zaxxer.hikari.HikariConfig;
import com.zaxxer.hikari.HikariDataSource;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.springframework.jdbc.core.JdbcTemplate;
import org.springframework.jdbc.datasource.DataSourceTransactionManager;
import org.springframework.transaction.support.TransactionTemplate;

public final class JdbcPoolTest {
    private static int failures;

    private JdbcPoolTest() {}

    static void checkEq(Object expected, Object actual, String what) {
        if (expected == null ? actual != null : !expected.equals(actual)) {
            failures++;
            System.err.println("FAILED: " + what + ": expected <" + expected + "> got <" + actual + ">");
        }
    }

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbcpool");
        try {
            HikariConfig config = new HikariConfig();
            config.setJdbcUrl("jdbc:odbc:loma:" + dir);
            config.setMaximumPoolSize(3);
            config.setPoolName("lomasql-test");
            try (HikariDataSource pool = new HikariDataSource(config)) {
                run(pool);
            }
        } finally {
            try (Stream<Path> paths = Files.walk(dir)) {
                for (Path p : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                    Files.deleteIfExists(p);
                }
            } catch (IOException e) {
                System.err.println("cannot remove " + dir + ": " + e);
            }
        }
        if (failures > 0) {
            System.err.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("JdbcPoolTest passed");
    }

    static void run(HikariDataSource pool) {
        JdbcTemplate jdbc = new JdbcTemplate(pool);
        jdbc.execute("CREATE TABLE POLICY (ID INTEGER, HOLDER CHAR(20), PREMIUM NUMERIC(9,2))");
        List<Object[]> rows = new ArrayList<>();
        for (int i = 1; i <= 5; i++) {
            rows.add(new Object[] {i, "holder " + i, new java.math.BigDecimal(i + "00.50")});
        }
        int[] counts = jdbc.batchUpdate("INSERT INTO POLICY (ID, HOLDER, PREMIUM) VALUES (?, ?, ?)", rows);
        checkEq("[1, 1, 1, 1, 1]", Arrays.toString(counts), "the counts of batchUpdate");
        checkEq(5, jdbc.queryForObject("SELECT COUNT(*) FROM POLICY", Integer.class), "the rows of the batch");

        Map<String, Object> row = jdbc.queryForMap("SELECT P.ID, P.HOLDER AS NAME, P.PREMIUM FROM POLICY P WHERE P.ID = ?", 2);
        checkEq("[ID, NAME, PREMIUM]", row.keySet().toString(), "the labels of a row map");
        checkEq("holder 2", String.valueOf(row.get("NAME")).trim(), "a value by its alias");
        checkEq(new java.math.BigDecimal("200.50"), row.get("PREMIUM"), "a NUMERIC value");

        TransactionTemplate tx = new TransactionTemplate(new DataSourceTransactionManager(pool));
        tx.execute(status -> jdbc.update("UPDATE POLICY SET PREMIUM = PREMIUM + 1 WHERE ID = ?", 1));
        checkEq(new java.math.BigDecimal("101.50"),
                jdbc.queryForObject("SELECT PREMIUM FROM POLICY WHERE ID = 1", java.math.BigDecimal.class),
                "a committed transaction");
        tx.execute(status -> {
            jdbc.update("DELETE FROM POLICY WHERE ID = ?", 2);
            status.setRollbackOnly();
            return null;
        });
        checkEq(5, jdbc.queryForObject("SELECT COUNT(*) FROM POLICY", Integer.class), "a transaction marked rollback-only");
        try {
            tx.execute(status -> {
                jdbc.batchUpdate("INSERT INTO POLICY (ID, HOLDER, PREMIUM) VALUES (?, ?, ?)",
                                 List.<Object[]>of(new Object[] {6, "six", 1}, new Object[] {7, "seven", 2}));
                throw new IllegalStateException("the callback fails");
            });
            checkEq("an exception", "none", "a failing callback");
        } catch (IllegalStateException e) {
            checkEq("the callback fails", e.getMessage(), "the callback's exception reaches the caller");
        }
        checkEq(5, jdbc.queryForObject("SELECT COUNT(*) FROM POLICY", Integer.class),
                "a batch in a transaction whose callback failed");
        checkEq(true, jdbc.queryForObject("SELECT COUNT(*) FROM POLICY", Integer.class) == 5
                && pool.getHikariPoolMXBean().getActiveConnections() == 0, "every connection back in the pool");
        jdbc.execute("DROP TABLE POLICY");
    }
}
