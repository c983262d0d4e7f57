package jdbcbench;

import java.nio.file.Files;
import java.nio.file.Paths;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.Statement;
import java.sql.Types;

/**
 * The scale table (as bench/sql_scale builds it) through java.sql, and the peak resident set of the
 * JVM reading a query's every row: how much of the process a result takes once a JVM holds the
 * driver. Run one JVM an engine and a step:
 *
 * <pre>
 *   java ... jdbcbench.ScalePeak load URL ROWS     the table ITEMS (K, G, S, M), a commit every 100,000 rows
 *   java ... jdbcbench.ScalePeak read URL SQL      every column of every row read by getString
 * </pre>
 *
 * URL names this driver's directory (jdbc:odbc:loma:DIR) or an SQLite file (jdbc:sqlite:FILE).
 */
public final class ScalePeak {
  private ScalePeak() {}

  public static void main(String[] args) throws Exception {
    if (args.length != 3 || !(args[0].equals("load") || args[0].equals("read"))) {
      System.err.println("usage: ScalePeak load URL ROWS | ScalePeak read URL SQL");
      System.exit(2);
    }
    long start = System.nanoTime();
    String what = args[0].equals("load") ? load(args[1], Integer.parseInt(args[2])) : read(args[1], args[2]);
    System.out.printf("%s: %s in %.2f s, peak resident set %s%n", args[1], what, (System.nanoTime() - start) / 1e9,
                      peak());
  }

  // K a permutation of 0 .. rows-1 in scrambled order, G = K mod min(rows, 1,000,000), S = 'S' || K
  // mod rows/2, M a memo of 80 characters on every tenth row.
  private static String load(String url, int rows) throws Exception {
    boolean ours = url.startsWith("jdbc:odbc:loma:");
    try (Connection c = DriverManager.getConnection(url)) {
      try (Statement s = c.createStatement()) {
        if (ours) {
          s.executeUpdate("CREATE TABLE ITEMS (K INTEGER INDEX, G INTEGER, S CHAR(12), M TEXT)");
        } else {
          s.executeUpdate("PRAGMA journal_mode=WAL");
          s.executeUpdate("CREATE TABLE ITEMS (K INTEGER, G INTEGER, S CHAR(12), M TEXT)");
          s.executeUpdate("CREATE INDEX ITEMS_K ON ITEMS (K)");
        }
      }
      c.setAutoCommit(false);
      String memo = "m".repeat(80);
      int groups = Math.min(rows, 1_000_000);
      int texts = Math.max(1, rows / 2);
      try (PreparedStatement p = c.prepareStatement("INSERT INTO ITEMS (K, G, S, M) VALUES (?, ?, ?, ?)")) {
        for (int i = 0; i < rows; ++i) {
          // 3 is prime to every row count not a multiple of 3: a permutation.
          int k = (int) ((3L * i + 7) % rows);
          p.setInt(1, k);
          p.setInt(2, k % groups);
          p.setString(3, "S" + (k % texts));
          if (i % 10 == 0) {
            p.setString(4, memo);
          } else {
            p.setNull(4, Types.VARCHAR);
          }
          p.executeUpdate();
          if ((i + 1) % 100_000 == 0) c.commit();
        }
      }
      c.commit();
    }
    return rows + " rows loaded";
  }

  private static String read(String url, String sql) throws Exception {
    long rows = 0;
    long chars = 0;
    try (Connection c = DriverManager.getConnection(url); Statement s = c.createStatement();
         ResultSet r = s.executeQuery(sql)) {
      int columns = r.getMetaData().getColumnCount();
      while (r.next()) {
        for (int i = 1; i <= columns; ++i) {
          String v = r.getString(i);
          if (v != null) chars += v.length();
        }
        ++rows;
      }
    }
    return rows + " rows read (" + chars + " characters)";
  }

  private static String peak() throws Exception {
    for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
      if (line.startsWith("VmHWM:")) return line.substring(6).trim();
    }
    return "unknown";
  }
}
