// One JDBC engine of the comparison: how to reach it in a directory of its
// own, the durability mode it runs in (said in words for the table), the
// statements that set that mode up, its table definition and how to shut it
// down. Every peer gets the same table, the same index on ID and the same
// statement texts; only the set-up and the DDL syntax differ.
package jdbcbench;

import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;

final class Peer {
    final String name;
    final String mode;                 // the durability mode, as printed
    final String driverClass;          // present on the class path, or the peer is skipped
    private final String urlPrefix;    // directory-relative URL: prefix + dir + suffix
    private final String urlSuffix;
    private final String shutdownUrl;  // null: closing the connection shuts the engine down
    private final List<String> setUp;  // run once after connecting
    final boolean inlineIndex;         // the index is declared in CREATE TABLE
    final String afterCommit;          // run after every commit of the insert case, or null
    final boolean ownDialect;          // this driver: queries in its own dialect, not with ANSI joins
    final boolean textDates;           // no DATE type: dates bound and compared as ISO texts
    Path dir;

    private Peer(String name, String mode, String driverClass, String urlPrefix, String urlSuffix,
                 String shutdownUrl, List<String> setUp, boolean inlineIndex, String afterCommit) {
        this.name = name;
        this.mode = mode;
        this.driverClass = driverClass;
        this.urlPrefix = urlPrefix;
        this.urlSuffix = urlSuffix;
        this.shutdownUrl = shutdownUrl;
        this.setUp = setUp;
        this.inlineIndex = inlineIndex;
        this.afterCommit = afterCommit;
        this.ownDialect = driverClass.startsWith("com.loma.");
        this.textDates = driverClass.equals("org.sqlite.JDBC");
    }

    /** The peers in the order of the table: this driver first. */
    static List<Peer> all(boolean withShippedDefaults) {
        List<Peer> peers = new ArrayList<>();
        String pageCache = System.getProperty("lomasql.pageCacheKB", "32768 (default)");
        peers.add(new Peer("lomasql", "recovery file synced before each commit applies; page cache KiB " + pageCache,
                           "com.loma.sql.Driver", "jdbc:odbc:loma:", "", null, List.of(), true, null));
        peers.add(new Peer("H2", "WRITE_DELAY=0: each commit written to the file, not synced",
                           "org.h2.Driver", "jdbc:h2:", "/db;WRITE_DELAY=0", null, List.of(), false, null));
        peers.add(new Peer("H2+sync", "WRITE_DELAY=0 and CHECKPOINT SYNC after each commit",
                           "org.h2.Driver", "jdbc:h2:", "/db;WRITE_DELAY=0", null, List.of(), false,
                           "CHECKPOINT SYNC"));
        peers.add(new Peer("HSQLDB", "hsqldb.write_delay=false: log synced at each commit (memory tables)",
                           "org.hsqldb.jdbc.JDBCDriver", "jdbc:hsqldb:file:", "/db;hsqldb.write_delay=false",
                           null, List.of("SET FILES WRITE DELAY FALSE"), false, null));
        peers.add(new Peer("Derby", "default: log synced at each commit",
                           "org.apache.derby.jdbc.EmbeddedDriver", "jdbc:derby:", "/db;create=true",
                           "jdbc:derby:;shutdown=true", List.of(), false, null));
        peers.add(new Peer("SQLite", "synchronous=FULL, rollback journal (DELETE)",
                           "org.sqlite.JDBC", "jdbc:sqlite:", "/db.sqlite", null,
                           List.of("PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL",
                                   // writers of threads at once wait for the file's lock instead of failing
                                   "PRAGMA busy_timeout=60000"), false, null));
        if (withShippedDefaults) {
            peers.add(new Peer("H2 dflt", "shipped default: commits written by a background thread",
                               "org.h2.Driver", "jdbc:h2:", "/db", null, List.of(), false, null));
            peers.add(new Peer("HSQLDB dflt", "shipped default: log synced every 500 ms",
                               "org.hsqldb.jdbc.JDBCDriver", "jdbc:hsqldb:file:", "/db", null, List.of(), false,
                               null));
        }
        return peers;
    }

    boolean installed() {
        try {
            Class.forName(driverClass);
            return true;
        } catch (ClassNotFoundException e) {
            return false;
        }
    }

    Connection connect() throws SQLException {
        Connection c = DriverManager.getConnection(urlPrefix + dir + urlSuffix);
        try (Statement s = c.createStatement()) {
            for (String sql : setUp) {
                s.execute(sql);
            }
        }
        return c;
    }

    /** Creates a table of the benchmark's shape with a non-unique index on ID. */
    void createTable(Connection c, String table) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE " + table + " (ID INTEGER" + (inlineIndex ? " INDEX" : "")
                            + ", GRP INTEGER, AMOUNT INTEGER, NAME CHAR(20))");
            if (!inlineIndex) {
                s.executeUpdate("CREATE INDEX " + table + "_ID ON " + table + " (ID)");
            }
        }
    }

    /** Ends the engine after its connection closed, where closing alone does not. */
    void shutDown(Connection c) throws SQLException {
        if (driverClass.startsWith("org.hsqldb")) {
            try (Statement s = c.createStatement()) {
                s.execute("SHUTDOWN");
            }
        }
        c.close();
        if (shutdownUrl != null) {
            try {
                DriverManager.getConnection(shutdownUrl);
            } catch (SQLException expected) {
                // the embedded engine reports its shutdown as an exception
            }
        }
    }
}
