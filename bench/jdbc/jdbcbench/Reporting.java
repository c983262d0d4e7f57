// The reporting workload: a schema in the manner of TPC-H (REGION 5, NATION
// 25, SUPPLIER 1,000, CUSTOMER 15,000, ORDERS 150,000, LINEITEM about 600,000
// rows at scale 1), generated from one fixed seed so that every engine holds
// the same rows, loaded through prepared batches, with an index on every key
// and foreign key and on L_SHIPDATE and O_ORDERDATE. Nine reporting queries
// run on it, written once in this driver's dialect (joins in WHERE, `(+)` for
// the outer join) and once with ANSI joins for the peers. Every engine must
// return the same rows: each result is reduced to a row count and an
// order-independent sum of row hashes over all columns (texts trimmed, dates
// as ISO days, numbers rounded to the decimals the query's exact result has,
// so that an engine computing in doubles agrees with the exact ones); the
// first difference stops the program with both checksums and counts and a
// few rows found on one side only.
//
// With --primary-keys the peers declare the key of every table but LINEITEM
// as its PRIMARY KEY (this driver keeps its key index), and with
// --sqlite-wal the SQLite driver runs in WAL mode.
//
// Every query runs once to warm up (and to be checked), then --runs times
// round-robin over the engines; the best run counts. A run past --timeout
// seconds is cancelled (setQueryTimeout, and Statement.cancel from a timer
// as a backstop) and the engine's query counts as "timeout" from then on.
package jdbcbench;

import java.lang.reflect.Method;
import java.math.BigDecimal;
import java.math.RoundingMode;
import java.nio.charset.StandardCharsets;
import java.sql.Connection;
import java.sql.Date;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.time.LocalDate;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.SplittableRandom;
import java.util.TreeSet;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.TimeUnit;

final class Reporting {
    /**
     * One query of the workload: its name, its text in this driver's dialect
     * and with ANSI joins, and how each result column is compared: s a text
     * (trimmed), d a date, i a whole number, a digit a number rounded half
     * up to that many decimals, a an average cut to two decimals (some
     * engines give an average the scale of its argument and cut it there).
     */
    static final class Query {
        final String name;
        final String dialect;
        final String ansi;
        final String columns;

        Query(String name, String dialect, String ansi, String columns) {
            this.name = name;
            this.dialect = dialect;
            this.ansi = ansi;
            this.columns = columns;
        }
    }

    // Sums of products of two NUMERIC(15,2) values have four exact decimals,
    // of three six: compared at four and two, where a sum of doubles still
    // rounds to the exact sum's digits.
    static final Query[] QUERIES = {
        new Query("GROUP BY 2 keys over lineitem",
                  "SELECT L_RETURNFLAG, L_LINESTATUS, SUM(L_QUANTITY), SUM(L_EXTENDEDPRICE), "
                  + "SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT)), SUM(L_EXTENDEDPRICE * (1 - L_DISCOUNT) * (1 + L_TAX)), "
                  + "AVG(L_QUANTITY), AVG(L_EXTENDEDPRICE), AVG(L_DISCOUNT), COUNT(*) FROM LINEITEM "
                  + "WHERE L_SHIPDATE <= {d '1998-09-02'} GROUP BY L_RETURNFLAG, L_LINESTATUS "
                  + "ORDER BY L_RETURNFLAG, L_LINESTATUS",
                  null, "ss2242aaai"),
        new Query("one-year range with SUM",
                  "SELECT SUM(L_EXTENDEDPRICE * L_DISCOUNT), COUNT(*) FROM LINEITEM "
                  + "WHERE L_SHIPDATE >= {d '1994-01-01'} AND L_SHIPDATE < {d '1995-01-01'} "
                  + "AND L_DISCOUNT BETWEEN 0.05 AND 0.07 AND L_QUANTITY < 24",
                  null, "4i"),
        new Query("3-table join, GROUP BY, ORDER BY",
                  "SELECT L.L_ORDERKEY, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), O.O_ORDERDATE, O.O_SHIPPRIORITY "
                  + "FROM CUSTOMER C, ORDERS O, LINEITEM L WHERE C.C_MKTSEGMENT = 'BUILDING' "
                  + "AND C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY "
                  + "AND O.O_ORDERDATE < {d '1995-03-15'} AND L.L_SHIPDATE > {d '1995-03-15'} "
                  + "GROUP BY L.L_ORDERKEY, O.O_ORDERDATE, O.O_SHIPPRIORITY ORDER BY 2 DESC, 3",
                  "SELECT L.L_ORDERKEY, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)), O.O_ORDERDATE, O.O_SHIPPRIORITY "
                  + "FROM CUSTOMER C JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY "
                  + "JOIN LINEITEM L ON L.L_ORDERKEY = O.O_ORDERKEY WHERE C.C_MKTSEGMENT = 'BUILDING' "
                  + "AND O.O_ORDERDATE < {d '1995-03-15'} AND L.L_SHIPDATE > {d '1995-03-15'} "
                  + "GROUP BY L.L_ORDERKEY, O.O_ORDERDATE, O.O_SHIPPRIORITY ORDER BY 2 DESC, 3",
                  "i4di"),
        new Query("5-table join, GROUP BY",
                  "SELECT N.N_NAME, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)) "
                  + "FROM CUSTOMER C, ORDERS O, LINEITEM L, SUPPLIER S, NATION N "
                  + "WHERE C.C_CUSTKEY = O.O_CUSTKEY AND L.L_ORDERKEY = O.O_ORDERKEY AND L.L_SUPPKEY = S.S_SUPPKEY "
                  + "AND C.C_NATIONKEY = S.S_NATIONKEY AND S.S_NATIONKEY = N.N_NATIONKEY AND N.N_REGIONKEY = 2 "
                  + "AND O.O_ORDERDATE >= {d '1994-01-01'} AND O.O_ORDERDATE < {d '1995-01-01'} "
                  + "GROUP BY N.N_NAME ORDER BY 2 DESC",
                  "SELECT N.N_NAME, SUM(L.L_EXTENDEDPRICE * (1 - L.L_DISCOUNT)) "
                  + "FROM CUSTOMER C JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY "
                  + "JOIN LINEITEM L ON L.L_ORDERKEY = O.O_ORDERKEY "
                  + "JOIN SUPPLIER S ON L.L_SUPPKEY = S.S_SUPPKEY AND C.C_NATIONKEY = S.S_NATIONKEY "
                  + "JOIN NATION N ON S.S_NATIONKEY = N.N_NATIONKEY WHERE N.N_REGIONKEY = 2 "
                  + "AND O.O_ORDERDATE >= {d '1994-01-01'} AND O.O_ORDERDATE < {d '1995-01-01'} "
                  + "GROUP BY N.N_NAME ORDER BY 2 DESC",
                  "s4"),
        new Query("IN (SELECT ... GROUP BY ... HAVING SUM > 250)",
                  "SELECT C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE, SUM(L.L_QUANTITY) "
                  + "FROM CUSTOMER C, ORDERS O, LINEITEM L WHERE O.O_ORDERKEY IN "
                  + "(SELECT L2.L_ORDERKEY FROM LINEITEM L2 GROUP BY L2.L_ORDERKEY HAVING SUM(L2.L_QUANTITY) > 250) "
                  + "AND C.C_CUSTKEY = O.O_CUSTKEY AND O.O_ORDERKEY = L.L_ORDERKEY "
                  + "GROUP BY C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE ORDER BY 5 DESC, 4",
                  "SELECT C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE, SUM(L.L_QUANTITY) "
                  + "FROM CUSTOMER C JOIN ORDERS O ON C.C_CUSTKEY = O.O_CUSTKEY "
                  + "JOIN LINEITEM L ON O.O_ORDERKEY = L.L_ORDERKEY WHERE O.O_ORDERKEY IN "
                  + "(SELECT L2.L_ORDERKEY FROM LINEITEM L2 GROUP BY L2.L_ORDERKEY HAVING SUM(L2.L_QUANTITY) > 250) "
                  + "GROUP BY C.C_NAME, C.C_CUSTKEY, O.O_ORDERKEY, O.O_ORDERDATE, O.O_TOTALPRICE ORDER BY 5 DESC, 4",
                  "siid22"),
        new Query("outer join, counts per customer",
                  "SELECT C.C_CUSTKEY, COUNT(O.O_ORDERKEY) FROM CUSTOMER C, ORDERS O "
                  + "WHERE C.C_CUSTKEY = O.O_CUSTKEY(+) GROUP BY C.C_CUSTKEY",
                  "SELECT C.C_CUSTKEY, COUNT(O.O_ORDERKEY) FROM CUSTOMER C LEFT JOIN ORDERS O "
                  + "ON C.C_CUSTKEY = O.O_CUSTKEY GROUP BY C.C_CUSTKEY",
                  "ii"),
        // The same with COUNT(*) beside it, which counts the null row of a
        // customer without orders as one, and the rows asked in key order.
        new Query("outer join, two counts, ORDER BY key",
                  "SELECT C_CUSTKEY, COUNT(O_ORDERKEY), COUNT(*) FROM CUSTOMER, ORDERS "
                  + "WHERE C_CUSTKEY = O_CUSTKEY(+) GROUP BY C_CUSTKEY ORDER BY C_CUSTKEY",
                  "SELECT C_CUSTKEY, COUNT(O_ORDERKEY), COUNT(*) FROM CUSTOMER LEFT JOIN ORDERS "
                  + "ON C_CUSTKEY = O_CUSTKEY GROUP BY C_CUSTKEY ORDER BY C_CUSTKEY",
                  "iii"),
        new Query("correlated EXISTS, one quarter",
                  "SELECT O.O_ORDERPRIORITY, COUNT(*) FROM ORDERS O "
                  + "WHERE O.O_ORDERDATE >= {d '1993-07-01'} AND O.O_ORDERDATE < {d '1993-10-01'} AND EXISTS "
                  + "(SELECT L.L_ORDERKEY FROM LINEITEM L WHERE L.L_ORDERKEY = O.O_ORDERKEY "
                  + "AND L.L_COMMITDATE < L.L_RECEIPTDATE) GROUP BY O.O_ORDERPRIORITY ORDER BY O.O_ORDERPRIORITY",
                  null, "si"),
        new Query("DISTINCT of a text column",
                  "SELECT DISTINCT L_COMMENT FROM LINEITEM", null, "s"),
    };

    static final String[] REGIONS = {"AFRICA", "AMERICA", "ASIA", "EUROPE", "MIDDLE EAST"};
    static final String[] NATIONS = {"ALGERIA", "ARGENTINA", "BRAZIL", "CANADA", "EGYPT", "ETHIOPIA", "FRANCE",
                                     "GERMANY", "INDIA", "INDONESIA", "IRAN", "IRAQ", "JAPAN", "JORDAN", "KENYA",
                                     "MOROCCO", "MOZAMBIQUE", "PERU", "CHINA", "ROMANIA", "SAUDI ARABIA",
                                     "VIETNAM", "RUSSIA", "UNITED KINGDOM", "UNITED STATES"};
    static final int[] NATION_REGION = {0, 1, 1, 1, 4, 0, 3, 3, 2, 2, 4, 4, 2, 4, 0, 0, 0, 1, 2, 3, 4, 2, 3, 3, 1};
    static final String[] SEGMENTS = {"AUTOMOBILE", "BUILDING", "FURNITURE", "MACHINERY", "HOUSEHOLD"};
    static final String[] PRIORITIES = {"1-URGENT", "2-HIGH", "3-MEDIUM", "4-NOT SPECIFIED", "5-LOW"};
    static final String[] SHIPMODES = {"AIR", "FOB", "MAIL", "RAIL", "REG AIR", "SHIP", "TRUCK"};
    // Words of one length: blanks stand at the same places in every comment,
    // so no two comments differ only in where their blanks are.
    static final String[] WORDS = {"ABOUT", "ABOVE", "ACRES", "AFTER", "AGAIN", "ALONG", "AMONG",
                                   "BEGIN", "BLAND", "BRAVE", "CAREF", "CLOSE", "DARED", "DOUBT", "EAGER", "EVENS",
                                   "FINAL", "FLUFF", "FOXES", "FRETS", "FURIO", "GROUP", "HAGGL", "IDEAS", "IRONI",
                                   "LATER", "NAGGI", "NOTOR", "ORBIT", "PACKA", "PINTO", "QUICK", "QUIET", "READY",
                                   "SLEEP", "SLYLY", "STEAL", "THEOD", "UNUSU", "WAKES"};
    static final LocalDate START = LocalDate.of(1992, 1, 1);
    static final int ORDER_DAYS = 2405;                   // order dates 1992-01-01 .. 1998-08-02
    static final LocalDate CURRENT = LocalDate.of(1995, 6, 17);

    private final List<Peer> peers;
    private final double scale;
    private final int runs;
    private final int timeoutSeconds;
    private final List<String> only;
    private final boolean tsv;
    private final boolean plans;
    private final boolean primaryKeys;
    private final boolean sqliteWal;

    Reporting(List<Peer> peers, double scale, int runs, int timeoutSeconds, List<String> only, boolean tsv,
              boolean plans, boolean primaryKeys, boolean sqliteWal) {
        this.peers = peers;
        this.scale = scale;
        this.runs = runs;
        this.timeoutSeconds = timeoutSeconds;
        this.only = only;
        this.tsv = tsv;
        this.plans = plans;
        this.primaryKeys = primaryKeys;
        this.sqliteWal = sqliteWal;
    }

    private String note() {
        return tsv ? "# " : "";
    }

    private int count(int full) {
        return Math.max(1, (int) Math.round(full * scale));
    }

    // ---- schema and generator ----

    /**
     * With --primary-keys the peers declare the key of every table but
     * LINEITEM (whose key is two columns) as its PRIMARY KEY: SQLite's
     * INTEGER PRIMARY KEY is then the table's row id, and H2's, HSQLDB's
     * and SQLite's other indexes hold the key beside their own column.
     */
    private boolean declaresPrimaryKey(Peer peer, String table) {
        return primaryKeys && !peer.inlineIndex && !table.equals("LINEITEM");
    }

    private void create(Peer peer, Statement s, String table, String columns, String... indexed)
            throws SQLException {
        String definition = columns;
        if (declaresPrimaryKey(peer, table)) {
            definition = definition.replace(indexed[0] + " INTEGER", indexed[0] + " INTEGER PRIMARY KEY");
        }
        if (peer.inlineIndex) {
            for (String column : indexed) {
                definition = definition.replace(column + " INTEGER", column + " INTEGER INDEX")
                                       .replace(column + " DATE", column + " DATE INDEX");
            }
        }
        s.executeUpdate("CREATE TABLE " + table + " (" + definition + ")");
    }

    private void createIndexes(Peer peer, Statement s, String table, String... indexed) throws SQLException {
        if (peer.inlineIndex) {
            return;
        }
        for (String column : declaresPrimaryKey(peer, table) ? Arrays.copyOfRange(indexed, 1, indexed.length)
                                                            : indexed) {
            s.executeUpdate("CREATE INDEX IX_" + column + " ON " + table + " (" + column + ")");
        }
    }

    private static final String[][] TABLES = {
        {"REGION", "R_REGIONKEY INTEGER, R_NAME CHAR(25)", "R_REGIONKEY"},
        {"NATION", "N_NATIONKEY INTEGER, N_NAME CHAR(25), N_REGIONKEY INTEGER", "N_NATIONKEY", "N_REGIONKEY"},
        {"SUPPLIER", "S_SUPPKEY INTEGER, S_NAME CHAR(25), S_NATIONKEY INTEGER, S_ACCTBAL NUMERIC(15,2)",
         "S_SUPPKEY", "S_NATIONKEY"},
        {"CUSTOMER", "C_CUSTKEY INTEGER, C_NAME CHAR(25), C_NATIONKEY INTEGER, C_ACCTBAL NUMERIC(15,2), "
         + "C_MKTSEGMENT CHAR(10)", "C_CUSTKEY", "C_NATIONKEY"},
        {"ORDERS", "O_ORDERKEY INTEGER, O_CUSTKEY INTEGER, O_ORDERSTATUS CHAR(1), O_TOTALPRICE NUMERIC(15,2), "
         + "O_ORDERDATE DATE, O_ORDERPRIORITY CHAR(15), O_SHIPPRIORITY INTEGER", "O_ORDERKEY", "O_CUSTKEY",
         "O_ORDERDATE"},
        {"LINEITEM", "L_ORDERKEY INTEGER, L_LINENUMBER INTEGER, L_SUPPKEY INTEGER, L_QUANTITY NUMERIC(15,2), "
         + "L_EXTENDEDPRICE NUMERIC(15,2), L_DISCOUNT NUMERIC(15,2), L_TAX NUMERIC(15,2), L_RETURNFLAG CHAR(1), "
         + "L_LINESTATUS CHAR(1), L_SHIPDATE DATE, L_COMMITDATE DATE, L_RECEIPTDATE DATE, L_SHIPMODE CHAR(10), "
         + "L_COMMENT VARCHAR(44)", "L_ORDERKEY", "L_SUPPKEY", "L_SHIPDATE"},
    };

    /** Batches of prepared inserts, executed every 1,000 rows. */
    private static final class Inserter implements AutoCloseable {
        final PreparedStatement statement;
        final boolean textDates;
        int pending;
        long rows;

        Inserter(Connection c, Peer peer, String table, int columns) throws SQLException {
            StringBuilder names = new StringBuilder();
            StringBuilder marks = new StringBuilder();
            for (String[] t : TABLES) {
                if (t[0].equals(table)) {
                    for (String column : t[1].split(", ")) {
                        names.append(names.length() == 0 ? "" : ", ").append(column.split(" ")[0]);
                        marks.append(marks.length() == 0 ? "?" : ", ?");
                    }
                }
            }
            if (names.toString().split(", ").length != columns) {
                throw new IllegalStateException("columns of " + table);
            }
            statement = c.prepareStatement("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")");
            textDates = peer.textDates;
        }

        void date(int index, LocalDate day) throws SQLException {
            if (textDates) {
                statement.setString(index, day.toString());
            } else {
                statement.setDate(index, Date.valueOf(day));
            }
        }

        void money(int index, long cents) throws SQLException {
            statement.setBigDecimal(index, BigDecimal.valueOf(cents, 2));
        }

        void add() throws SQLException {
            statement.addBatch();
            rows++;
            if (++pending == 1000) {
                flush();
            }
        }

        void flush() throws SQLException {
            if (pending > 0) {
                statement.executeBatch();
                pending = 0;
            }
        }

        @Override
        public void close() throws SQLException {
            flush();
            statement.close();
        }
    }

    private static String comment(SplittableRandom random) {
        return WORDS[random.nextInt(WORDS.length)] + " " + WORDS[random.nextInt(WORDS.length)] + " "
               + WORDS[random.nextInt(WORDS.length)];
    }

    /** Creates and fills the six tables; answers the LINEITEM rows written. */
    long load(Peer peer, Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            for (String[] t : TABLES) {
                create(peer, s, t[0], t[1], Arrays.copyOfRange(t, 2, t.length));
            }
        }
        c.setAutoCommit(false);
        SplittableRandom random = new SplittableRandom(20261219L);
        int suppliers = count(1_000);
        int customers = count(15_000);
        int orders = count(150_000);
        long lines;
        try (Inserter region = new Inserter(c, peer, "REGION", 2);
             Inserter nation = new Inserter(c, peer, "NATION", 3);
             Inserter supplier = new Inserter(c, peer, "SUPPLIER", 4);
             Inserter customer = new Inserter(c, peer, "CUSTOMER", 5);
             Inserter order = new Inserter(c, peer, "ORDERS", 7);
             Inserter line = new Inserter(c, peer, "LINEITEM", 14)) {
            for (int r = 0; r < REGIONS.length; r++) {
                region.statement.setInt(1, r);
                region.statement.setString(2, REGIONS[r]);
                region.add();
            }
            for (int n = 0; n < NATIONS.length; n++) {
                nation.statement.setInt(1, n);
                nation.statement.setString(2, NATIONS[n]);
                nation.statement.setInt(3, NATION_REGION[n]);
                nation.add();
            }
            for (int k = 1; k <= suppliers; k++) {
                supplier.statement.setInt(1, k);
                supplier.statement.setString(2, String.format(Locale.ROOT, "SUPPLIER#%09d", k));
                supplier.statement.setInt(3, random.nextInt(NATIONS.length));
                supplier.money(4, random.nextLong(-99_999, 1_000_000));
                supplier.add();
            }
            for (int k = 1; k <= customers; k++) {
                customer.statement.setInt(1, k);
                customer.statement.setString(2, String.format(Locale.ROOT, "CUSTOMER#%09d", k));
                customer.statement.setInt(3, random.nextInt(NATIONS.length));
                customer.money(4, random.nextLong(-99_999, 1_000_000));
                customer.statement.setString(5, SEGMENTS[random.nextInt(SEGMENTS.length)]);
                customer.add();
            }
            long[] quantity = new long[7];
            long[] price = new long[7];
            long[] discount = new long[7];
            long[] tax = new long[7];
            for (int k = 1; k <= orders; k++) {
                // A third of the customers (every third key) never orders.
                int cust = 1 + random.nextInt(customers);
                while (cust % 3 == 0 && customers >= 3) {
                    cust = cust == customers ? 1 : cust + 1;
                }
                LocalDate ordered = START.plusDays(random.nextInt(ORDER_DAYS + 1));
                int n = 1 + random.nextInt(7);
                int shippedLines = 0;
                BigDecimal total = BigDecimal.ZERO;
                for (int i = 0; i < n; i++) {
                    quantity[i] = 1 + random.nextInt(50);
                    price[i] = quantity[i] * random.nextLong(90_000, 200_001);
                    discount[i] = random.nextInt(11);
                    tax[i] = random.nextInt(9);
                    LocalDate shipped = ordered.plusDays(1 + random.nextInt(121));
                    LocalDate committed = ordered.plusDays(30 + random.nextInt(61));
                    LocalDate received = shipped.plusDays(1 + random.nextInt(30));
                    line.statement.setInt(1, k);
                    line.statement.setInt(2, i + 1);
                    line.statement.setInt(3, 1 + random.nextInt(suppliers));
                    line.money(4, quantity[i] * 100);
                    line.money(5, price[i]);
                    line.money(6, discount[i]);
                    line.money(7, tax[i]);
                    String flag = received.isAfter(CURRENT) ? "N" : random.nextBoolean() ? "R" : "A";
                    line.statement.setString(8, flag);
                    boolean open = shipped.isAfter(CURRENT);
                    shippedLines += open ? 0 : 1;
                    line.statement.setString(9, open ? "O" : "F");
                    line.date(10, shipped);
                    line.date(11, committed);
                    line.date(12, received);
                    line.statement.setString(13, SHIPMODES[random.nextInt(SHIPMODES.length)]);
                    line.statement.setString(14, comment(random));
                    line.add();
                    total = total.add(BigDecimal.valueOf(price[i] * (100 - discount[i]) * (100 + tax[i]), 6));
                }
                order.statement.setInt(1, k);
                order.statement.setInt(2, cust);
                order.statement.setString(3, shippedLines == n ? "F" : shippedLines == 0 ? "O" : "P");
                order.statement.setBigDecimal(4, total.setScale(2, RoundingMode.HALF_UP));
                order.date(5, ordered);
                order.statement.setString(6, PRIORITIES[random.nextInt(PRIORITIES.length)]);
                order.statement.setInt(7, 0);
                order.add();
            }
            lines = line.rows;
        }
        c.commit();
        c.setAutoCommit(true);
        // The peers get their indexes on the loaded tables (as a user loading
        // a dump would, and so that the engines that keep statistics have them).
        try (Statement s = c.createStatement()) {
            for (String[] t : TABLES) {
                createIndexes(peer, s, t[0], Arrays.copyOfRange(t, 2, t.length));
            }
        }
        return lines;
    }

    // ---- checksums ----

    /** A result reduced to its row count and an order-independent sum of row hashes. */
    static final class Sum {
        long rows;
        long hash;
        List<String> kept;   // the normalised rows of the checked run, for the report of a difference

        boolean sameAs(Sum o) {
            return rows == o.rows && hash == o.hash;
        }
    }

    private static long mix(long z) {
        z = (z ^ (z >>> 30)) * 0xbf58476d1ce4e5b9L;
        z = (z ^ (z >>> 27)) * 0x94d049bb133111ebL;
        return z ^ (z >>> 31);
    }

    private static long fnv(String text) {
        long h = 0xcbf29ce484222325L;
        for (byte b : text.getBytes(StandardCharsets.UTF_8)) {
            h = (h ^ (b & 0xff)) * 0x100000001b3L;
        }
        return h;
    }

    private static BigDecimal number(ResultSet r, int column) throws SQLException {
        Object value = r.getObject(column);
        if (value instanceof BigDecimal) {
            return (BigDecimal) value;
        }
        if (value instanceof Double || value instanceof Float) {
            return BigDecimal.valueOf(((Number) value).doubleValue());
        }
        if (value instanceof Number) {
            return BigDecimal.valueOf(((Number) value).longValue());
        }
        return new BigDecimal(value.toString().trim());
    }

    private static String normalised(ResultSet r, String columns, boolean textDates) throws SQLException {
        StringBuilder row = new StringBuilder();
        for (int i = 0; i < columns.length(); i++) {
            int column = i + 1;
            char kind = columns.charAt(i);
            if (i > 0) {
                row.append('|');
            }
            if (r.getObject(column) == null) {
                row.append("(null)");
                continue;
            }
            switch (kind) {
                case 's':
                    row.append(r.getString(column).trim());
                    break;
                case 'd':
                    row.append(textDates ? r.getString(column).trim() : r.getDate(column).toLocalDate().toString());
                    break;
                case 'i':
                    row.append(number(r, column).setScale(0, RoundingMode.HALF_UP).toPlainString());
                    break;
                case 'a':
                    row.append(number(r, column).setScale(2, RoundingMode.DOWN).toPlainString());
                    break;
                default:
                    row.append(number(r, column).setScale(kind - '0', RoundingMode.HALF_UP).toPlainString());
                    break;
            }
        }
        return row.toString();
    }

    // ---- runs ----

    private static final class Engine {
        final Peer peer;
        final Connection connection;
        final PreparedStatement[] statements = new PreparedStatement[QUERIES.length];
        final boolean[] timedOut = new boolean[QUERIES.length];
        final String[] failed = new String[QUERIES.length];
        final double[] best = new double[QUERIES.length];
        final Sum[] sums = new Sum[QUERIES.length];

        Engine(Peer peer, Connection connection) {
            this.peer = peer;
            this.connection = connection;
            Arrays.fill(best, Double.MAX_VALUE);
        }

        String textOf(int q) {
            Query query = QUERIES[q];
            String text = peer.ownDialect || query.ansi == null ? query.dialect : query.ansi;
            return peer.textDates ? text.replaceAll("\\{d ('[0-9-]+')\\}", "$1") : text;
        }
    }

    /** One run of query q on engine e: the seconds it took, or a negative number when cancelled. */
    private double runOnce(Engine e, int q, ScheduledExecutorService timer, boolean keep) throws SQLException {
        PreparedStatement s = e.statements[q];
        if (s == null) {
            s = e.connection.prepareStatement(e.textOf(q));
            s.setQueryTimeout(timeoutSeconds);
            e.statements[q] = s;
        }
        final PreparedStatement running = s;
        Sum sum = new Sum();
        if (keep) {
            sum.kept = new ArrayList<>();
        }
        String columns = QUERIES[q].columns;
        long t0 = System.nanoTime();
        ScheduledFuture<?> backstop = timer.schedule(() -> {
            try {
                running.cancel();
            } catch (SQLException ignored) {
                // the run ends by itself or by its own timeout
            }
        }, timeoutSeconds * 1000L + 2000L, TimeUnit.MILLISECONDS);
        try (ResultSet r = s.executeQuery()) {
            while (r.next()) {
                String row = normalised(r, columns, e.peer.textDates);
                sum.rows++;
                sum.hash += mix(fnv(row));
                if (keep) {
                    sum.kept.add(row);
                }
            }
        } catch (SQLException failure) {
            double seconds = (System.nanoTime() - t0) / 1e9;
            if (seconds >= timeoutSeconds - 0.5) {
                return -1;
            }
            throw failure;
        } finally {
            backstop.cancel(false);
        }
        double seconds = (System.nanoTime() - t0) / 1e9;
        if (keep) {
            e.sums[q] = sum;
        }
        return seconds;
    }

    private void printDifference(int q, Engine a, Engine b) {
        System.out.printf("CHECKSUM MISMATCH in %s: %s %d rows, sum %016x; %s %d rows, sum %016x%n",
                          QUERIES[q].name, a.peer.name, a.sums[q].rows, a.sums[q].hash, b.peer.name,
                          b.sums[q].rows, b.sums[q].hash);
        TreeSet<String> onlyA = new TreeSet<>(a.sums[q].kept);
        TreeSet<String> onlyB = new TreeSet<>(b.sums[q].kept);
        onlyA.removeAll(new TreeSet<>(b.sums[q].kept));
        onlyB.removeAll(new TreeSet<>(a.sums[q].kept));
        System.out.printf("  %d rows of %s not in %s, for example:%n", onlyA.size(), a.peer.name, b.peer.name);
        onlyA.stream().limit(5).forEach(row -> System.out.println("    " + row));
        System.out.printf("  %d rows of %s not in %s, for example:%n", onlyB.size(), b.peer.name, a.peer.name);
        onlyB.stream().limit(5).forEach(row -> System.out.println("    " + row));
    }

    /** The plan text this driver writes for each query, asked through its own statement class. */
    private void printPlans(Engine e) throws Exception {
        Class<?> own = Class.forName("com.loma.sql.JdbcStatement");
        Method generate = own.getMethod("setGeneratePlan", boolean.class);
        Method plan = own.getMethod("getPlan");
        for (int q = 0; q < QUERIES.length; q++) {
            if (!wanted(q)) {
                continue;
            }
            try (Statement s = e.connection.createStatement()) {
                Object statement = s.unwrap(own);
                generate.invoke(statement, true);
                s.setQueryTimeout(1);  // the plan is written when the statement is prepared, before its run
                try (ResultSet r = s.executeQuery(e.textOf(q))) {
                    while (r.next()) {
                        // read on until the timeout
                    }
                } catch (SQLException cancelled) {
                    // past the second: the plan stands
                }
                System.out.printf("%nplan of %s (%s):%n%s%n", QUERIES[q].name, e.peer.name, plan.invoke(statement));
            }
        }
    }

    private boolean wanted(int q) {
        String name = QUERIES[q].name.toLowerCase(Locale.ROOT);
        return only.isEmpty() || only.stream().anyMatch(name::contains);
    }

    int run(java.nio.file.Path base) throws Exception {
        System.out.printf(Locale.ROOT, note() + "reporting workload at scale %s: SUPPLIER %d, CUSTOMER %d, ORDERS %d; "
                          + "best of %d runs after a warm-up, timeout %d s%n", scale, count(1_000), count(15_000),
                          count(150_000), runs, timeoutSeconds);
        List<Engine> engines = new ArrayList<>();
        for (Peer p : peers) {
            p.dir = base.resolve(p.name.replace(' ', '_').replace('+', '_'));
            JdbcPeersBench.wipe(p.dir);
            java.nio.file.Files.createDirectories(p.dir);
            long t0 = System.nanoTime();
            Connection c = p.connect();
            if (sqliteWal && p.textDates) {
                try (Statement s = c.createStatement()) {
                    s.execute("PRAGMA journal_mode=WAL");
                }
            }
            if (p.driverClass.startsWith("org.h2.")) {
                // H2 hands back its last result for a repeated query over
                // unchanged tables: the runs after the first would time no work.
                try (Statement s = c.createStatement()) {
                    s.execute("SET OPTIMIZE_REUSE_RESULTS 0");
                }
            }
            long lines = load(p, c);
            String mode = sqliteWal && p.textDates ? p.mode.replace("rollback journal (DELETE)", "WAL") : p.mode;
            System.out.printf(note() + "%-12s %-70s loaded in %6.2f s (LINEITEM %d rows)%n", p.name, mode,
                              (System.nanoTime() - t0) / 1e9, lines);
            engines.add(new Engine(p, c));
        }
        if (plans && engines.get(0).peer.ownDialect) {
            printPlans(engines.get(0));
        }
        List<Integer> queries = new ArrayList<>();
        for (int q = 0; q < QUERIES.length; q++) {
            if (wanted(q)) {
                queries.add(q);
            }
        }
        ScheduledExecutorService timer = Executors.newSingleThreadScheduledExecutor(task -> {
            Thread t = new Thread(task, "reporting timeout");
            t.setDaemon(true);
            return t;
        });
        int status = 0;
        try {
            for (int round = 0; round <= runs && status == 0; round++) {  // round 0 warms up and checks
                for (int q : queries) {
                    for (Engine e : engines) {
                        if (e.timedOut[q] || e.failed[q] != null) {
                            continue;
                        }
                        double seconds;
                        try {
                            seconds = runOnce(e, q, timer, round == 0);
                        } catch (SQLException failure) {
                            e.failed[q] = failure.getSQLState() + " " + failure.getMessage();
                            System.out.printf(note() + "%s failed %s: %s%n", e.peer.name, QUERIES[q].name, e.failed[q]);
                            continue;
                        }
                        if (seconds < 0) {
                            e.timedOut[q] = true;
                        } else if (round > 0) {
                            e.best[q] = Math.min(e.best[q], seconds);
                        } else if (runs == 0) {
                            e.best[q] = seconds;
                        }
                    }
                    if (round == 0) {
                        Engine first = null;
                        boolean agree = true;
                        for (Engine e : engines) {
                            if (e.sums[q] == null) {
                                continue;
                            }
                            if (first == null) {
                                first = e;
                            } else if (!e.sums[q].sameAs(first.sums[q])) {
                                printDifference(q, first, e);
                                agree = false;
                                status = 1;
                            }
                        }
                        if (first != null && agree && !tsv) {
                            System.out.printf("%s: %d rows, the same from every engine that finished%n",
                                              QUERIES[q].name, first.sums[q].rows);
                        }
                        for (Engine e : engines) {
                            if (e.sums[q] != null) {
                                e.sums[q].kept = null;
                            }
                        }
                    }
                    if (status != 0) {
                        break;
                    }
                }
            }
        } finally {
            timer.shutdownNow();
            for (Engine e : engines) {
                for (PreparedStatement s : e.statements) {
                    if (s != null) {
                        s.close();
                    }
                }
                e.peer.shutDown(e.connection);
            }
        }
        if (status != 0) {
            return status;
        }
        if (tsv) {
            printTsv(engines, queries);
        } else {
            print(engines, queries);
        }
        return 0;
    }

    private String timeOf(Engine e, int q) {
        if (e.timedOut[q]) {
            return "timeout";
        }
        if (e.failed[q] != null) {
            return "failed";
        }
        return e.best[q] >= 1 ? String.format(Locale.ROOT, "%.2f s", e.best[q])
                              : String.format(Locale.ROOT, "%.1f ms", e.best[q] * 1e3);
    }

    private String secondsOf(Engine e, int q) {
        if (e.timedOut[q]) {
            return "timeout";
        }
        if (e.failed[q] != null) {
            return "failed";
        }
        return String.format(Locale.ROOT, "%.8e", e.best[q]);
    }

    private void printTsv(List<Engine> engines, List<Integer> queries) {
        Engine own = engines.get(0);
        for (int q : queries) {
            for (int i = 1; i < engines.size(); i++) {
                System.out.printf(Locale.ROOT, "%s\t%s\t%s\t%s\tsame%n", QUERIES[q].name, engines.get(i).peer.name,
                                  secondsOf(own, q), secondsOf(engines.get(i), q));
            }
        }
    }

    private void print(List<Engine> engines, List<Integer> queries) {
        StringBuilder head = new StringBuilder(String.format("%n%-46s", "best time a query"));
        for (Engine e : engines) {
            head.append(String.format("%12s", e.peer.name));
        }
        System.out.println(head);
        for (int q : queries) {
            StringBuilder line = new StringBuilder(String.format("%-46s", QUERIES[q].name));
            for (Engine e : engines) {
                line.append(String.format("%12s", timeOf(e, q)));
            }
            System.out.println(line);
        }
        Engine own = engines.get(0);
        System.out.printf("%n%s / peer (below 1: %s faster)%n", own.peer.name, own.peer.name);
        for (int q : queries) {
            StringBuilder line = new StringBuilder(String.format("%-46s", QUERIES[q].name));
            for (Engine e : engines) {
                String ratio;
                if (own.timedOut[q] || own.failed[q] != null || e.timedOut[q] || e.failed[q] != null) {
                    ratio = own.timedOut[q] && !e.timedOut[q] ? "> " + String.format(Locale.ROOT, "%.1f",
                            timeoutSeconds / e.best[q]) : "-";
                    if (e.timedOut[q] && !own.timedOut[q] && own.failed[q] == null) {
                        ratio = "< " + String.format(Locale.ROOT, "%.2f", Math.max(0.01, own.best[q] / timeoutSeconds));
                    }
                } else if (own.best[q] < 0.01 * e.best[q]) {
                    ratio = "< 0.01";
                } else {
                    ratio = String.format(Locale.ROOT, "%.2f", own.best[q] / e.best[q]);
                }
                line.append(String.format("%12s", ratio));
            }
            System.out.println(line);
        }
        System.out.println("rows of every query: the same from every engine that finished it");
    }
}
