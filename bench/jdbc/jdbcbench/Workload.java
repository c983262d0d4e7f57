// The work measured on one engine's connection: the table BENCH of `rows`
// rows (ID 1..rows, GRP = ID % 100, AMOUNT and NAME derived from ID, an index
// on ID) and the four cases, each through prepared statements. Every case
// returns a checksum of what it read so that the engines can be checked to
// agree; the insert case writes into BENCH_NEW (same shape) with one commit
// per row, its keys continuing from run to run.
package jdbcbench;

import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;

final class Workload {
    static final String[] CASES = {"point select", "insert+commit", "scan", "GROUP BY"};

    private final Peer peer;
    private final Connection connection;
    private final int rows;
    private final PreparedStatement point;
    private final PreparedStatement insert;
    private final PreparedStatement scan;
    private final PreparedStatement group;
    private final Statement plain;
    private int nextKey;               // the next key the insert case writes

    Workload(Peer peer, Connection connection, int rows) throws SQLException {
        this.peer = peer;
        this.connection = connection;
        this.rows = rows;
        this.nextKey = rows + 1;
        point = connection.prepareStatement("SELECT AMOUNT, NAME FROM BENCH WHERE ID = ?");
        insert = connection.prepareStatement("INSERT INTO BENCH_NEW (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)");
        scan = connection.prepareStatement("SELECT ID, GRP, AMOUNT, NAME FROM BENCH");
        group = connection.prepareStatement("SELECT GRP, COUNT(*), SUM(AMOUNT) FROM BENCH GROUP BY GRP");
        plain = connection.createStatement();
    }

    static int amountOf(int id) {
        return (int) ((id * 7919L) % 1000);
    }

    static String nameOf(int id) {
        return "K" + ((id * 31L) % 1000003);
    }

    /** Creates BENCH and BENCH_NEW and fills BENCH in one transaction. */
    static void load(Peer peer, Connection c, int rows) throws SQLException {
        peer.createTable(c, "BENCH");
        peer.createTable(c, "BENCH_NEW");
        c.setAutoCommit(false);
        try (PreparedStatement s = c.prepareStatement("INSERT INTO BENCH (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)")) {
            for (int id = 1; id <= rows; id++) {
                bind(s, id);
                s.executeUpdate();
            }
        }
        c.commit();
        c.setAutoCommit(true);
    }

    private static void bind(PreparedStatement s, int id) throws SQLException {
        s.setInt(1, id);
        s.setInt(2, id % 100);
        s.setInt(3, amountOf(id));
        s.setString(4, nameOf(id));
    }

    /** Runs case `which` `ops` times; answers its checksum. */
    long run(int which, int ops, long seed) throws SQLException {
        switch (which) {
            case 0: return pointSelects(ops, seed);
            case 1: return insertCommits(ops);
            case 2: return scans(ops);
            default: return groups(ops);
        }
    }

    private static long mix(long sum, long value) {
        return sum * 1_000_003L + value;
    }

    private long pointSelects(int ops, long seed) throws SQLException {
        long sum = 0;
        long state = seed;
        for (int i = 0; i < ops; i++) {
            state = state * 6364136223846793005L + 1442695040888963407L;
            int id = 1 + (int) ((state >>> 33) % rows);
            point.setInt(1, id);
            try (ResultSet r = point.executeQuery()) {
                while (r.next()) {
                    sum = mix(sum, r.getInt(1));
                    sum = mix(sum, r.getString(2).trim().hashCode());
                }
            }
        }
        return sum;
    }

    private long insertCommits(int ops) throws SQLException {
        connection.setAutoCommit(false);
        try {
            for (int i = 0; i < ops; i++) {
                bind(insert, nextKey++);
                insert.executeUpdate();
                connection.commit();
                if (peer.afterCommit != null) {
                    plain.execute(peer.afterCommit);
                }
            }
        } finally {
            connection.setAutoCommit(true);
        }
        return ops;
    }

    /** The checksum of everything the insert case wrote (read once, at the end). */
    long insertedChecksum() throws SQLException {
        try (ResultSet r = plain.executeQuery("SELECT COUNT(*), SUM(AMOUNT), MAX(ID) FROM BENCH_NEW")) {
            r.next();
            return mix(mix(r.getLong(1), r.getLong(2)), r.getLong(3));
        }
    }

    private long scans(int ops) throws SQLException {
        long sum = 0;
        for (int i = 0; i < ops; i++) {
            try (ResultSet r = scan.executeQuery()) {
                while (r.next()) {
                    sum += r.getInt(1) * 31L + r.getInt(2) * 7L + r.getInt(3) + r.getString(4).trim().length();
                }
            }
        }
        return sum;
    }

    private long groups(int ops) throws SQLException {
        long sum = 0;
        for (int i = 0; i < ops; i++) {
            try (ResultSet r = group.executeQuery()) {
                while (r.next()) {
                    sum += r.getInt(1) * 1_000_003L + r.getLong(2) * 1009L + r.getLong(3);
                }
            }
        }
        return sum;
    }

    void close() throws SQLException {
        point.close();
        insert.close();
        scan.close();
        group.close();
        plain.close();
    }
}
