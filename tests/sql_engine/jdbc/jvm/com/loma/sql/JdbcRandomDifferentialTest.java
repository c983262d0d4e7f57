// Random differential test through java.sql alone: the driver, opened by
// its URL through DriverManager, next to the SQLite JDBC driver on the same
// random tables. Compared, for every seed:
//  - random queries (plain, through a scrollable statement and prepared with
//    their conditions' comparands and some LIKE patterns as parameters,
//    bound by every setter that fits, run again with new values
//    and after changes): rows as multisets (in order where ORDER BY fixes
//    it), every cell read through each getter that fits its column, which
//    must agree with one another and with the column's metadata; some of
//    them also as a view (stored as the query's text and read back), which
//    must give the same rows and drop;
//  - INSERT (literal and prepared, every setter), UPDATE and DELETE: update
//    counts and the tables afterwards; statement and prepared batches; transactions with
//    auto-commit off, committed or rolled back, whose rows read before the
//    commit as after it.
// Without arguments it is the bounded run of the test suite (found cases,
// then a few seeds); a longer run is one command:
//   bash tools/run_jdbc_random_differential.sh --seed 1 --seeds 200 --queries 300
// A disagreement prints the tables (cut down to the rows that still show it
// when it is a query over unchanged tables), both texts and both answers.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;

import com.loma.sql.RandomQueries.Column;
import com.loma.sql.RandomQueries.Generated;
import com.loma.sql.RandomQueries.Kind;
import com.loma.sql.RandomQueries.Table;
import java.io.IOException;
import java.math.BigDecimal;
import java.math.MathContext;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.sql.Types;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Comparator;
import java.util.List;
import java.util.Random;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public final class JdbcRandomDifferentialTest {
    private JdbcRandomDifferentialTest() {}

    private static long firstSeed = 1;
    private static int seeds = 3;
    private static int queries = 120;
    private static int disagreements;

    public static void main(String[] args) throws Exception {
        for (int i = 0; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--seed": firstSeed = Long.parseLong(args[i + 1]); break;
                case "--seeds": seeds = Integer.parseInt(args[i + 1]); break;
                case "--queries": queries = Integer.parseInt(args[i + 1]); break;
                default: throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        Class.forName("org.sqlite.JDBC");
        foundCases();
        for (long seed = firstSeed; seed < firstSeed + seeds; seed++) {
            runSeed(seed);
        }
        Checks.finish("JdbcRandomDifferentialTest");
    }

    // ---- two databases over the same tables ----------------------------------

    /** This driver's database in a scratch directory and SQLite's in memory, loaded with the same tables. */
    static final class Pair implements AutoCloseable {
        final Path dir;
        final Connection ours;
        final Connection lite;
        final List<Table> tables;

        Pair(List<Table> tables) throws SQLException, IOException {
            this.tables = tables;
            dir = Files.createTempDirectory("jdbcfuzz");
            ours = DriverManager.getConnection("jdbc:odbc:loma:" + dir);
            lite = DriverManager.getConnection("jdbc:sqlite::memory:");
            try (Statement o = ours.createStatement(); Statement l = lite.createStatement()) {
                for (Table t : tables) {
                    o.executeUpdate(t.create(true));
                    l.executeUpdate(t.create(false));
                    for (String[] row : t.rows) {
                        o.executeUpdate(t.insert(row));
                        l.executeUpdate(t.insert(row));
                    }
                }
            }
        }

        @Override
        public void close() throws Exception {
            ours.close();
            lite.close();
            try (var files = Files.walk(dir)) {
                files.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    // ---- reading rows --------------------------------------------------------

    /** A number in one spelling: 4500 and 4500.0, 1.50 and 1.5 are one value; a binary residue near zero is zero. */
    static String number(BigDecimal value) {
        if (value.abs().compareTo(new BigDecimal("1e-9")) < 0) {
            return "0";
        }
        return value.round(new MathContext(10)).stripTrailingZeros().toPlainString();
    }

    /** SQLite's rows as "cell|cell|" lines, NULL as "NULL". */
    static List<String> liteRows(ResultSet r) throws SQLException {
        List<String> rows = new ArrayList<>();
        int width = r.getMetaData().getColumnCount();
        while (r.next()) {
            StringBuilder line = new StringBuilder();
            for (int c = 1; c <= width; c++) {
                Object v = r.getObject(c);
                line.append(v == null ? "NULL"
                            : v instanceof Double || v instanceof Float ? number(new BigDecimal(((Number) v).doubleValue()))
                            : v instanceof Number ? number(new BigDecimal(v.toString()))
                            : v.toString()).append('|');
            }
            rows.add(line.toString());
        }
        return rows;
    }

    static boolean numericType(int type) {
        return type == Types.INTEGER || type == Types.SMALLINT || type == Types.BIGINT || type == Types.NUMERIC
            || type == Types.DECIMAL || type == Types.DOUBLE || type == Types.FLOAT || type == Types.REAL;
    }

    static boolean textType(int type) {
        return type == Types.CHAR || type == Types.VARCHAR || type == Types.LONGVARCHAR;
    }

    /** The class getObject answers for a column type, as the driver's rule has it. */
    static String className(int type) {
        switch (type) {
            case Types.INTEGER: return Integer.class.getName();
            case Types.NUMERIC:
            case Types.DECIMAL: return BigDecimal.class.getName();
            case Types.DOUBLE:
            case Types.FLOAT: return Double.class.getName();
            default: return String.class.getName();
        }
    }

    /**
     * The integer the integer getters give for a number: rounded half away
     * from zero (-1.5 gives -2); of a FLOAT cut toward zero (-1.5 gives -1).
     */
    static long rounded(BigDecimal value, int type) {
        java.math.RoundingMode mode = type == Types.DOUBLE ? java.math.RoundingMode.DOWN : java.math.RoundingMode.HALF_UP;
        return value.setScale(0, mode).longValueExact();
    }

    /**
     * The current row of this driver's result as a "cell|cell|" line, every
     * cell read through each getter that fits its column; a getter that
     * disagrees with the others or with the metadata is a failure named by
     * where.
     */
    static String oursRow(ResultSet r, int[] types, String where) throws SQLException {
        StringBuilder line = new StringBuilder();
        ResultSetMetaData meta = r.getMetaData();
        for (int c = 1; c <= types.length; c++) {
            String at = where + ", column " + c;
            String text = r.getString(c);
            boolean textNull = r.wasNull();
            check(textNull == (text == null), at + ": wasNull after getString agrees with its null");
            Object object = r.getObject(c);
            check(r.wasNull() == textNull, at + ": wasNull after getObject agrees with getString's");
            check((object == null) == textNull, at + ": getObject is null exactly when getString is");

            if (object != null) {
                checkEq(className(types[c - 1]), object.getClass().getName(), at + ": class of getObject");
                checkEq(meta.getColumnClassName(c), object.getClass().getName(), at + ": getColumnClassName");
            }
            if (!numericType(types[c - 1])) {
                line.append(textNull ? "NULL" : text).append('|');
                if (object != null) {
                    checkEq(text, object.toString(), at + ": getObject of a text");
                }
                continue;
            }
            BigDecimal decimal = r.getBigDecimal(c);
            check(r.wasNull() == textNull && (decimal == null) == textNull, at + ": getBigDecimal and wasNull");
            long whole = r.getLong(c);
            check(r.wasNull() == textNull, at + ": wasNull after getLong");
            double real = r.getDouble(c);
            check(r.wasNull() == textNull, at + ": wasNull after getDouble");
            if (textNull) {
                check(whole == 0 && real == 0 && r.getInt(c) == 0 && r.wasNull(), at + ": a NULL reads as 0");
                line.append("NULL|");
                continue;
            }
            checkEq(0, decimal.compareTo(new BigDecimal(text.trim())), at + ": getBigDecimal " + decimal + " against getString " + text);
            checkEq(decimal.doubleValue(), real, at + ": getDouble against getBigDecimal " + decimal);
            checkEq(rounded(decimal, types[c - 1]), whole, at + ": getLong of " + decimal);
            checkEq((int) rounded(decimal, types[c - 1]), r.getInt(c), at + ": getInt of " + decimal);
            if (object instanceof BigDecimal) {
                checkEq(0, ((BigDecimal) object).compareTo(decimal), at + ": getObject " + object + " against " + decimal);
            } else if (object instanceof Integer) {
                checkEq(0, new BigDecimal((Integer) object).compareTo(decimal), at + ": getObject " + object + " against " + decimal);
            }
            line.append(number(decimal)).append('|');
        }
        return line.toString();
    }

    static int[] columnTypes(ResultSet r) throws SQLException {
        ResultSetMetaData meta = r.getMetaData();
        int[] types = new int[meta.getColumnCount()];
        for (int c = 1; c <= types.length; c++) {
            types[c - 1] = meta.getColumnType(c);
        }
        return types;
    }

    static List<String> oursRows(ResultSet r, String where) throws SQLException {
        int[] types = columnTypes(r);
        List<String> rows = new ArrayList<>();
        while (r.next()) {
            rows.add(oursRow(r, types, where + ", row " + (rows.size() + 1)));
        }
        return rows;
    }

    /**
     * The metadata of this driver's result against the query: as many
     * columns as SQLite gives, labels where the naming rule fixes them, a
     * type of the column's family.
     */
    static void checkMetaData(ResultSet r, Generated q, int liteWidth, String where) throws SQLException {
        ResultSetMetaData meta = r.getMetaData();
        checkEq(liteWidth, meta.getColumnCount(), where + ": column count");
        for (int c = 1; c <= Math.min(liteWidth, meta.getColumnCount()) && c <= q.kinds.size(); c++) {
            // A column's label is its name without the qualifier written
            // before it; its name (under an AS too) is that of the column
            // read, a computed item's its label.
            String label = q.labels.get(c - 1);
            if (label != null) {
                checkEq(label.substring(label.lastIndexOf('.') + 1), meta.getColumnLabel(c), where + ": label of column " + c);
            }
            check(!meta.getColumnName(c).isEmpty(), where + ": name of column " + c);
            int type = meta.getColumnType(c);
            String declared = q.declared.get(c - 1);
            if (declared != null) {
                checkEq(declared, declaredType(meta, c), where + ": type of column " + c);
            }
            boolean text = q.kinds.get(c - 1) == Kind.CHAR;
            check(text ? textType(type) : numericType(type),
                  where + ": type " + type + " of column " + c + " fits a " + q.kinds.get(c - 1) + " value");
        }
    }

    /** A column's type as CREATE TABLE writes it, from getColumnType, getPrecision and getScale. */
    static String declaredType(ResultSetMetaData meta, int c) throws SQLException {
        switch (meta.getColumnType(c)) {
            case Types.INTEGER: return "INTEGER";
            case Types.NUMERIC: return "NUMERIC(" + meta.getPrecision(c) + "," + meta.getScale(c) + ")";
            case Types.CHAR: return "CHAR(" + meta.getPrecision(c) + ")";
            default: return "type " + meta.getColumnType(c);
        }
    }

    static List<String> sorted(List<String> rows, boolean ordered) {
        List<String> out = new ArrayList<>(rows);
        if (!ordered) {
            Collections.sort(out);
        }
        return out;
    }

    static String answers(List<String> mine, String error, List<String> theirs) {
        StringBuilder out = new StringBuilder("-- this driver gives " + (error != null ? "the error " + error + " and " : "")
                                              + mine.size() + " rows\n");
        for (String row : mine) {
            out.append("   ").append(row).append('\n');
        }
        out.append("-- SQLite gives ").append(theirs.size()).append(" rows\n");
        for (String row : theirs) {
            out.append("   ").append(row).append('\n');
        }
        return out.toString();
    }

    static String tablesText(List<Table> tables) {
        StringBuilder out = new StringBuilder("-- tables (SQLite gets them without the INDEX clauses)\n");
        for (Table t : tables) {
            out.append(t.create(true)).append(";\n");
            for (String[] row : t.rows) {
                out.append(t.insert(row)).append(";\n");
            }
        }
        return out.toString();
    }

    static void report(String what, String details) {
        disagreements++;
        check(false, what + "\n" + details);
    }

    // ---- queries -------------------------------------------------------------

    /** Both answers of a plain query over one pair; null when they agree. */
    static String queryDisagreement(Pair pair, Generated q) throws SQLException {
        List<String> theirs;
        int liteWidth;
        try (Statement s = pair.lite.createStatement(); ResultSet r = s.executeQuery(q.sqlite)) {
            liteWidth = r.getMetaData().getColumnCount();
            theirs = sorted(liteRows(r), q.ordered);
        } catch (SQLException e) {
            return "SQLite refused its text: " + e.getMessage();
        }
        List<String> mine = new ArrayList<>();
        String error = null;
        try (Statement s = pair.ours.createStatement(); ResultSet r = s.executeQuery(q.sql)) {
            checkMetaData(r, q, liteWidth, q.sql);
            mine = sorted(oursRows(r, q.sql), q.ordered);
        } catch (SQLException e) {
            error = e.getSQLState() + " " + e.getMessage();
        }
        return error == null && mine.equals(theirs) ? null : answers(mine, error, theirs);
    }

    static String queryDisagreementOver(List<Table> tables, Generated q) throws Exception {
        try (Pair pair = new Pair(tables)) {
            return queryDisagreement(pair, q);
        }
    }

    /** The tables with every row dropped that the disagreement does not need. */
    static List<Table> minimised(List<Table> tables, Generated q) throws Exception {
        List<Table> out = new ArrayList<>();
        for (Table t : tables) {
            out.add(t.copy());
        }
        for (Table t : out) {
            for (int r = t.rows.size() - 1; r >= 0; r--) {
                String[] row = t.rows.remove(r);
                if (queryDisagreementOver(out, q) == null) {
                    t.rows.add(r, row);
                }
            }
        }
        return out;
    }

    private static int views;
    // Apart from the generator's own, so that the queries of a seed stay as they were.
    private static final Random viewChance = new Random(7);

    /**
     * The query as a view: SELECT * FROM it gives the query's rows, and the view can be dropped.
     * A view is stored as its query's text and read back from it, so this reads every text form
     * the query prints. A query the engine does not take as a view (items without a name, a name
     * twice) is refused when the view is created and leaves nothing.
     */
    static void compareView(Pair pair, List<Table> tables, Generated q, String where) throws SQLException {
        String name = "V" + (views++);
        try (Statement s = pair.ours.createStatement()) {
            s.executeUpdate("CREATE VIEW " + name + " AS " + q.sql);
        } catch (SQLException e) {
            return;
        }
        List<String> theirs;
        try (Statement s = pair.lite.createStatement(); ResultSet r = s.executeQuery(q.sqlite)) {
            theirs = sorted(liteRows(r), false);
        }
        List<String> mine = new ArrayList<>();
        String error = null;
        try (Statement s = pair.ours.createStatement(); ResultSet r = s.executeQuery("SELECT * FROM " + name)) {
            mine = sorted(oursRows(r, name), false);
        } catch (SQLException e) {
            error = e.getSQLState() + " " + e.getMessage();
        }
        String dropped = null;
        try (Statement s = pair.ours.createStatement()) {
            s.executeUpdate("DROP VIEW " + name);
        } catch (SQLException e) {
            dropped = e.getMessage();
        }
        if (error != null || !mine.equals(theirs) || dropped != null) {
            report(where + ": the query as a view gives other rows" + (dropped != null ? " or cannot be dropped" : ""),
                   tablesText(tables) + "CREATE VIEW " + name + " AS " + q.sql + ";\nSELECT * FROM " + name + ";\n-- SQLite\n"
                   + q.sqlite + ";\n" + answers(mine, error, theirs) + (dropped != null ? "-- DROP VIEW: " + dropped + "\n" : ""));
        }
    }

    static void compareQuery(Pair pair, List<Table> tables, Generated q, String where) throws Exception {
        String found = queryDisagreement(pair, q);
        if (found == null) {
            if (!q.ordered && viewChance.nextInt(4) == 0) {
                compareView(pair, tables, q, where);
            }
            return;
        }
        List<Table> small = minimised(tables, q);
        String again = queryDisagreementOver(small, q);
        report(where + ": the answers differ",
               tablesText(again != null ? small : tables) + "-- this driver" + (q.ordered ? " (rows in order)" : "")
               + "\n" + q.sql + ";\n-- SQLite\n" + q.sqlite + ";\n" + (again != null ? again : found));
    }

    /**
     * The query through a scrollable statement: last() and getRow() give the
     * row count, absolute() in random order and previous() from the last row
     * reach every row (read with every getter), positions outside say so,
     * and the rows by position are SQLite's.
     */
    static void compareScrolling(Pair pair, Generated q, Random random, String where) throws SQLException {
        List<String> theirs;
        try (Statement s = pair.lite.createStatement(); ResultSet r = s.executeQuery(q.sqlite)) {
            theirs = liteRows(r);
        }
        int n = theirs.size();
        try (Statement s = pair.ours.createStatement(ResultSet.TYPE_SCROLL_INSENSITIVE, ResultSet.CONCUR_READ_ONLY);
             ResultSet r = s.executeQuery(q.sql)) {
            int[] types = columnTypes(r);
            checkEq(ResultSet.TYPE_SCROLL_INSENSITIVE, r.getType(), where + ": type of a scrollable result");
            checkEq(n > 0, r.last(), where + ": last()");
            checkEq(n, r.getRow(), where + ": getRow() on the last row");
            String[] byPosition = new String[n];
            List<Integer> order = new ArrayList<>();
            for (int i = 1; i <= n; i++) {
                order.add(i);
            }
            Collections.shuffle(order, random);
            for (int k : order) {
                check(r.absolute(k), where + ": absolute(" + k + ")");
                checkEq(k, r.getRow(), where + ": getRow() after absolute(" + k + ")");
                byPosition[k - 1] = oursRow(r, types, where + ", absolute row " + k);
            }
            if (n > 0) {
                checkEq(true, r.absolute(-1), where + ": absolute(-1)");
                checkEq(byPosition[n - 1], oursRow(r, types, where + ", absolute(-1)"), where + ": absolute(-1) is the last row");
                for (int k = n - 1; k >= 1; k--) {
                    check(r.previous(), where + ": previous() to row " + k);
                    checkEq(k, r.getRow(), where + ": getRow() after previous()");
                    checkEq(byPosition[k - 1], oursRow(r, types, where + ", previous row " + k), where + ": previous() reads row " + k);
                }
                checkEq(false, r.previous(), where + ": previous() from the first row");
                check(r.isBeforeFirst(), where + ": before the first row after previous()");
            }
            checkEq(false, r.absolute(n + 1), where + ": absolute past the last row");
            check(n == 0 || r.isAfterLast(), where + ": after the last row");
            r.beforeFirst();
            List<String> forward = new ArrayList<>();
            while (r.next()) {
                forward.add(oursRow(r, types, where + ", forward row " + (forward.size() + 1)));
            }
            checkEq(Arrays.asList(byPosition), forward, where + ": next() after beforeFirst() walks the rows by position");
            List<String> mine = sorted(Arrays.asList(byPosition), q.ordered);
            if (!mine.equals(sorted(theirs, q.ordered))) {
                report(where + ": the rows of a scrollable result differ",
                       q.sql + "\n" + q.sqlite + "\n" + answers(mine, null, sorted(theirs, q.ordered)));
            }
        } catch (SQLException e) {
            report(where + ": scrolling failed", q.sql + "\n" + e.getSQLState() + " " + e.getMessage());
        }
    }

    // ---- parameters ------------------------------------------------------------

    private static final Pattern MARKER = Pattern.compile("\\{P(\\d+)\\}");

    /** A text with its markers "{Pn}" as placeholders; order receives each placeholder's n. */
    static String placeholders(String text, List<Integer> order) {
        Matcher m = MARKER.matcher(text);
        StringBuilder out = new StringBuilder();
        while (m.find()) {
            order.add(Integer.parseInt(m.group(1)));
            m.appendReplacement(out, "?");
        }
        m.appendTail(out);
        return out.toString();
    }

    /** A value of a parameter's kind: Long, BigDecimal or String. */
    static Object parameterValue(Kind kind, RandomQueries g) {
        switch (kind) {
            case INT: return (long) (g.pick(8) - 1);
            case NUM: return new BigDecimal(g.any(RandomQueries.DECIMALS));
            case PATTERN: return g.likePattern();
            default: return g.any(RandomQueries.WORDS);
        }
    }

    /**
     * Binds a value through a setter drawn at random among those that fit it
     * (a number also as its text, and 0 and 1 as a truth value, which the
     * driver converts to the placeholder's type); returns the setter's name.
     * A value stored into an INTEGER column is never bound as a double: the
     * column would keep the text "6.0", which COUNT(DISTINCT) counts apart
     * from 6 (this engine's rule for values of two types), where SQLite
     * stores the integer.
     */
    static String bindOurs(PreparedStatement p, int index, Object value, Kind kind, RandomQueries g) {
        return bindOurs(p, index, value, kind, false, g);
    }

    static String bindOurs(PreparedStatement p, int index, Object value, Kind kind, boolean stored, RandomQueries g) {
        String setter = "setNull";
        try {
            if (value == null) {
                p.setNull(index, kind == Kind.INT ? Types.INTEGER : kind == Kind.NUM ? Types.NUMERIC : Types.CHAR);
                return setter;
            }
            if (value instanceof String) {
                setter = "setString";
                p.setString(index, (String) value);
                return setter;
            }
            BigDecimal number = value instanceof BigDecimal ? (BigDecimal) value : BigDecimal.valueOf((Long) value);
            boolean whole = number.stripTrailingZeros().scale() <= 0;
            boolean truth = number.compareTo(BigDecimal.ZERO) == 0 || number.compareTo(BigDecimal.ONE) == 0;
            int pick = g.pick(whole ? (truth ? 7 : 6) : 4);
            if (stored && kind == Kind.INT && pick == 1) {
                pick = 4;
            }
            setter = new String[] {"setBigDecimal", "setDouble", "setString", "setObject(String)", "setInt", "setLong",
                                   "setBoolean"}[pick];
            switch (pick) {
                case 0: p.setBigDecimal(index, number); break;
                case 1: p.setDouble(index, number.doubleValue()); break;
                case 2: p.setString(index, number.toPlainString()); break;
                case 3: p.setObject(index, number.toPlainString()); break;
                case 4: p.setInt(index, number.intValueExact()); break;
                case 5: p.setLong(index, number.longValueExact()); break;
                default: p.setBoolean(index, number.signum() != 0); break;
            }
            return setter;
        } catch (SQLException e) {
            // The run then fails for the value missing, and says where.
            report("the setter refused a value of its parameter's kind",
                   setter + "(" + value + ") at parameter " + index + ": " + e.getSQLState() + " " + e.getMessage());
            return setter + " refused";
        }
    }

    /** SQLite gets each value in its own storage class: integers, reals and texts. */
    static void bindLite(PreparedStatement p, int index, Object value) throws SQLException {
        if (value == null) {
            p.setNull(index, Types.NULL);
        } else if (value instanceof String) {
            p.setString(index, (String) value);
        } else if (value instanceof Long) {
            p.setLong(index, (Long) value);
        } else if (((BigDecimal) value).stripTrailingZeros().scale() <= 0) {
            p.setLong(index, ((BigDecimal) value).longValueExact());
        } else {
            p.setDouble(index, ((BigDecimal) value).doubleValue());
        }
    }

    /**
     * A query whose comparands are parameters, prepared once in each engine
     * and run with new values, between changes of the tables.
     */
    static void comparePrepared(Pair pair, RandomQueries g, String where) throws Exception {
        List<Kind> kinds = new ArrayList<>();
        Generated q = g.next(kinds);
        List<Integer> oursOrder = new ArrayList<>();
        List<Integer> liteOrder = new ArrayList<>();
        String sql = placeholders(q.sql, oursOrder);
        String lite = placeholders(q.sqlite, liteOrder);
        try (PreparedStatement o = pair.ours.prepareStatement(sql); PreparedStatement l = pair.lite.prepareStatement(lite)) {
            int runs = 2 + g.pick(3);
            for (int run = 0; run < runs; run++) {
                Object[] values = new Object[kinds.size()];
                for (int i = 0; i < values.length; i++) {
                    values[i] = parameterValue(kinds.get(i), g);
                }
                StringBuilder bound = new StringBuilder();
                for (int i = 0; i < oursOrder.size(); i++) {
                    int n = oursOrder.get(i);
                    bound.append(i > 0 ? ", " : "").append(bindOurs(o, i + 1, values[n], kinds.get(n), g))
                         .append('(').append(values[n]).append(')');
                }
                for (int i = 0; i < liteOrder.size(); i++) {
                    bindLite(l, i + 1, values[liteOrder.get(i)]);
                }
                List<String> theirs;
                int liteWidth;
                try (ResultSet r = l.executeQuery()) {
                    liteWidth = r.getMetaData().getColumnCount();
                    theirs = sorted(liteRows(r), q.ordered);
                }
                List<String> mine = new ArrayList<>();
                String error = null;
                try (ResultSet r = o.executeQuery()) {
                    checkMetaData(r, q, liteWidth, sql);
                    mine = sorted(oursRows(r, sql + " with " + bound), q.ordered);
                } catch (SQLException e) {
                    error = e.getSQLState() + " " + e.getMessage();
                }
                if (error != null || !mine.equals(theirs)) {
                    report(where + ": the answers of a prepared query differ (run " + (run + 1) + ")",
                           tablesText(currentTables(pair, g.tables())) + "-- this driver, " + bound + "\n" + sql
                           + ";\n-- SQLite\n" + lite + ";\n" + answers(mine, error, theirs));
                    return;
                }
                if (g.chance(50)) {
                    change(pair, g, where + ", between runs of a prepared query");
                }
            }
        }
    }

    // ---- changes ---------------------------------------------------------------

    /** The tables as SQLite holds them now. */
    static List<Table> currentTables(Pair pair, List<Table> tables) throws SQLException {
        List<Table> out = new ArrayList<>();
        for (Table t : tables) {
            Table now = new Table(t.name);
            now.columns.addAll(t.columns);
            try (Statement s = pair.lite.createStatement(); ResultSet r = s.executeQuery("SELECT * FROM " + t.name)) {
                while (r.next()) {
                    String[] row = new String[t.columns.size()];
                    for (int c = 0; c < row.length; c++) {
                        Object v = r.getObject(c + 1);
                        row[c] = v == null ? "NULL"
                            : v instanceof String ? "'" + v + "'"
                            : v instanceof Double ? number(new BigDecimal((Double) v))
                            : v.toString();
                    }
                    now.rows.add(row);
                }
            }
            out.add(now);
        }
        return out;
    }

    /** Every table in both engines holds the same rows. */
    static void compareTables(Pair pair, List<Table> tables, String where) throws SQLException {
        for (Table t : tables) {
            String sql = "SELECT * FROM " + t.name;
            List<String> theirs;
            try (Statement s = pair.lite.createStatement(); ResultSet r = s.executeQuery(sql)) {
                theirs = sorted(liteRows(r), false);
            }
            List<String> mine;
            try (Statement s = pair.ours.createStatement(); ResultSet r = s.executeQuery(sql)) {
                mine = sorted(oursRows(r, sql), false);
            }
            if (!mine.equals(theirs)) {
                report(where + ": table " + t.name + " differs", answers(mine, null, theirs));
            }
        }
    }

    /** Runs one text in both engines; the update counts must agree. */
    static void update(Pair pair, String sql, String lite, String where) throws SQLException {
        String before = tablesText(currentTables(pair, pair.tables));
        int theirs;
        try (Statement s = pair.lite.createStatement()) {
            theirs = s.executeUpdate(lite);
        }
        try (Statement s = pair.ours.createStatement()) {
            int mine = s.executeUpdate(sql);
            if (mine != theirs) {
                report(where + ": update counts differ",
                       before + sql + ";\n" + lite + ";\n-- this driver " + mine + ", SQLite " + theirs);
            }
        } catch (SQLException e) {
            report(where + ": the change failed", before + sql + ";\n" + e.getSQLState() + " " + e.getMessage());
        }
    }

    /** An INSERT of a random row, prepared, each value bound by a setter drawn for it. */
    static void preparedInsert(Pair pair, RandomQueries g, Table t, String where) throws SQLException {
        String[] marks = new String[t.columns.size()];
        Arrays.fill(marks, "?");
        String sql = t.insert(marks);
        StringBuilder bound = new StringBuilder();
        int theirs;
        try (PreparedStatement o = pair.ours.prepareStatement(sql); PreparedStatement l = pair.lite.prepareStatement(sql)) {
            for (int c = 0; c < marks.length; c++) {
                Column column = t.columns.get(c);
                Object value = column.nullable && g.chance(25) ? null : parameterValue(column.kind, g);
                bound.append(c > 0 ? ", " : "").append(bindOurs(o, c + 1, value, column.kind, true, g)).append('(').append(value).append(')');
                bindLite(l, c + 1, value);
            }
            theirs = l.executeUpdate();
            try {
                int mine = o.executeUpdate();
                if (mine != theirs) {
                    report(where + ": update counts of a prepared INSERT differ", sql + " with " + bound);
                }
            } catch (SQLException e) {
                report(where + ": a prepared INSERT failed", sql + " with " + bound + "\n" + e.getSQLState() + " " + e.getMessage());
            }
        }
    }

    /**
     * A prepared UPDATE or DELETE whose comparands (and some stored values)
     * are parameters, run a few times with new values: the counts and then
     * the tables must agree.
     */
    static void preparedChange(Pair pair, RandomQueries g, Table t, String where) throws SQLException {
        RandomQueries.Change c = g.change(t, true);
        List<Integer> oursOrder = new ArrayList<>();
        List<Integer> liteOrder = new ArrayList<>();
        String sql = placeholders(c.sql, oursOrder);
        String lite = placeholders(c.lite, liteOrder);
        String before = tablesText(currentTables(pair, pair.tables));
        try (PreparedStatement o = pair.ours.prepareStatement(sql); PreparedStatement l = pair.lite.prepareStatement(lite)) {
            int runs = 1 + g.pick(3);
            for (int run = 0; run < runs; run++) {
                Object[] values = new Object[c.parameters.size()];
                for (int i = 0; i < values.length; i++) {
                    values[i] = c.parametersMayBeNull.get(i) && g.chance(25) ? null : parameterValue(c.parameters.get(i), g);
                }
                StringBuilder bound = new StringBuilder();
                for (int i = 0; i < oursOrder.size(); i++) {
                    int n = oursOrder.get(i);
                    // Some are stored: none is bound as a double into an INTEGER column.
                    bound.append(i > 0 ? ", " : "").append(bindOurs(o, i + 1, values[n], c.parameters.get(n), true, g))
                         .append('(').append(values[n]).append(')');
                }
                for (int i = 0; i < liteOrder.size(); i++) {
                    bindLite(l, i + 1, values[liteOrder.get(i)]);
                }
                int theirs = l.executeUpdate();
                try {
                    int mine = o.executeUpdate();
                    if (mine != theirs) {
                        report(where + ": update counts of a prepared change differ (run " + (run + 1) + ")",
                               before + sql + ";\n" + lite + ";\n-- with " + bound + "\n-- this driver " + mine + ", SQLite " + theirs);
                        return;
                    }
                } catch (SQLException e) {
                    report(where + ": a prepared change failed", before + sql + " with " + bound + "\n" + e.getSQLState() + " " + e.getMessage());
                    return;
                }
                before = tablesText(currentTables(pair, pair.tables));
            }
        }
    }

    /** One random change of a random table in both engines: INSERT, prepared INSERT, UPDATE or DELETE, literal or prepared. */
    static void change(Pair pair, RandomQueries g, String where) throws SQLException {
        Table t = g.tables().get(g.pick(g.tables().size()));
        int r = g.pick(100);
        if (r < 20) {
            String sql = t.insert(g.row(t));
            update(pair, sql, sql, where);
        } else if (r < 32) {
            preparedInsert(pair, g, t, where);
        } else if (r < 40) {
            preparedBatchInsert(pair, g, t, where);
        } else if (r < 60) {
            preparedChange(pair, g, t, where);
        } else {
            RandomQueries.Change c = g.change(t);
            update(pair, c.sql, c.lite, where);
        }
    }

    /** A statement batch of a few changes: the counts of each must agree. */
    static void batch(Pair pair, RandomQueries g, String where) throws SQLException {
        List<String[]> texts = new ArrayList<>();
        int n = 1 + g.pick(4);
        for (int i = 0; i < n; i++) {
            Table t = g.tables().get(g.pick(g.tables().size()));
            if (g.chance(35)) {
                String sql = t.insert(g.row(t));
                texts.add(new String[] {sql, sql});
            } else {
                RandomQueries.Change c = g.change(t);
                texts.add(new String[] {c.sql, c.lite});
            }
        }
        String before = tablesText(currentTables(pair, pair.tables));
        int[] theirs;
        try (Statement s = pair.lite.createStatement()) {
            for (String[] text : texts) {
                s.addBatch(text[1]);
            }
            theirs = s.executeBatch();
        }
        StringBuilder all = new StringBuilder();
        try (Statement s = pair.ours.createStatement()) {
            for (String[] text : texts) {
                s.addBatch(text[0]);
                all.append(text[0]).append(";\n");
            }
            int[] mine = s.executeBatch();
            if (!Arrays.equals(mine, theirs)) {
                report(where + ": batch counts differ", before + all + "-- this driver " + Arrays.toString(mine) + ", SQLite "
                       + Arrays.toString(theirs));
            }
        } catch (SQLException e) {
            report(where + ": a batch failed", before + all + e.getSQLState() + " " + e.getMessage());
        }
    }

    /**
     * A transaction with auto-commit off in both engines: a few changes,
     * the tables compared inside it, then a commit or a rollback after which
     * both engines hold the same rows again.
     */
    static void transaction(Pair pair, RandomQueries g, String where) throws SQLException {
        pair.ours.setAutoCommit(false);
        pair.lite.setAutoCommit(false);
        try {
            int n = 1 + g.pick(4);
            for (int i = 0; i < n; i++) {
                change(pair, g, where + ", in a transaction");
            }
            compareTables(pair, g.tables(), where + ", inside a transaction");
            if (g.chance(50)) {
                List<String> before = ownView(pair, g.tables());
                pair.ours.commit();
                pair.lite.commit();
                List<String> after = ownView(pair, g.tables());
                if (!before.equals(after)) {
                    report(where + ": the transaction read its rows apart from how it reads them after the commit",
                           "-- before\n" + String.join("\n", before) + "\n-- after\n" + String.join("\n", after));
                }
                compareTables(pair, g.tables(), where + ", after commit");
            } else {
                pair.ours.rollback();
                pair.lite.rollback();
                compareTables(pair, g.tables(), where + ", after rollback");
            }
        } finally {
            pair.ours.setAutoCommit(true);
            pair.lite.setAutoCommit(true);
        }
    }

    /**
     * Every row of the tables as this driver reads it, each value with its Java class, a number
     * also halved (INTEGER division shows an INTEGER) and a text with its length (its blanks).
     */
    static List<String> ownView(Pair pair, List<Table> tables) throws SQLException {
        List<String> out = new ArrayList<>();
        for (Table t : tables) {
            StringBuilder items = new StringBuilder();
            for (Column c : t.columns) {
                items.append(items.length() > 0 ? ", " : "").append(c.name).append(", ")
                     .append(c.kind == Kind.CHAR ? "LENGTH(" + c.name + ")" : c.name + " / 2");
            }
            List<String> rows = new ArrayList<>();
            try (Statement s = pair.ours.createStatement();
                 ResultSet r = s.executeQuery("SELECT " + items + " FROM " + t.name)) {
                int n = r.getMetaData().getColumnCount();
                while (r.next()) {
                    StringBuilder row = new StringBuilder(t.name);
                    for (int i = 1; i <= n; i++) {
                        Object v = r.getObject(i);
                        row.append('|').append(v).append(v == null ? "" : ":" + v.getClass().getSimpleName());
                    }
                    rows.add(row.toString());
                }
            }
            Collections.sort(rows);
            out.addAll(rows);
        }
        return out;
    }

    /** A prepared INSERT run as a batch of a few entries: the counts of each must agree. */
    static void preparedBatchInsert(Pair pair, RandomQueries g, Table t, String where) throws SQLException {
        String[] marks = new String[t.columns.size()];
        Arrays.fill(marks, "?");
        String sql = t.insert(marks);
        StringBuilder bound = new StringBuilder();
        int[] theirs;
        try (PreparedStatement o = pair.ours.prepareStatement(sql); PreparedStatement l = pair.lite.prepareStatement(sql)) {
            int entries = 1 + g.pick(4);
            for (int e = 0; e < entries; e++) {
                bound.append(e > 0 ? "; " : "");
                for (int c = 0; c < marks.length; c++) {
                    Column column = t.columns.get(c);
                    Object value = column.nullable && g.chance(25) ? null : parameterValue(column.kind, g);
                    bound.append(c > 0 ? ", " : "").append(bindOurs(o, c + 1, value, column.kind, true, g)).append('(').append(value).append(')');
                    bindLite(l, c + 1, value);
                }
                o.addBatch();
                l.addBatch();
            }
            theirs = l.executeBatch();
            try {
                int[] mine = o.executeBatch();
                if (!Arrays.equals(mine, theirs)) {
                    report(where + ": counts of a prepared batch differ", sql + " with " + bound + "\n-- this driver "
                           + Arrays.toString(mine) + ", SQLite " + Arrays.toString(theirs));
                }
            } catch (SQLException e) {
                report(where + ": a prepared batch failed", sql + " with " + bound + "\n" + e.getSQLState() + " " + e.getMessage());
            }
        }
    }

    // ---- found cases ---------------------------------------------------------------

    /** A table of the found cases: TN (K INTEGER, N NUMERIC(6,1)) with the rows (1, 0.5) and (2, -1.5). */
    static Table foundTable() {
        Table t = new Table("TN");
        t.columns.add(new Column("K", Kind.INT, "INTEGER", false, false));
        t.columns.add(new Column("N", Kind.NUM, "NUMERIC(6,1)", true, false));
        t.rows.add(new String[] {"1", "0.5"});
        t.rows.add(new String[] {"2", "-1.5"});
        return t;
    }

    /** The disagreements the random run found, cut down; the driver now agrees. */
    static void foundCases() throws Exception {
        try (Pair pair = new Pair(List.of(foundTable()))) {
            // A set operation's column took the INTEGER type of its last
            // operand though an earlier one gives decimals: getObject rounded
            // 0.5 to 1 and -1.5 to -2, also read through a query in FROM.
            String[][] setColumns = {
                // query, getColumnType, getObject of the rows in ascending order
                {"SELECT N FROM TN UNION ALL SELECT K FROM TN", "2", "-1.5 0.5 1 2"},
                {"SELECT K FROM TN UNION ALL SELECT N FROM TN", "2", "-1.5 0.5 1 2"},
                {"SELECT N FROM TN UNION ALL (SELECT K FROM TN MINUS SELECT K FROM TN WHERE K = 2)", "2", "-1.5 0.5 1"},
                {"SELECT K FROM TN UNION ALL SELECT K FROM TN WHERE K = 1", "4", "1 1 2"},
                // The same read through a query in FROM.
                {"SELECT Q.D1 FROM (SELECT N AS D1 FROM TN UNION SELECT K AS D1 FROM TN) Q", "2", "-1.5 0.5 1 2"},
                {"SELECT NVL(Q.D1, 0) FROM (SELECT N AS D1 FROM TN UNION SELECT K AS D1 FROM TN) Q", "2", "-1.5 0.5 1 2"},
                {"SELECT MIN(Q.D1) FROM (SELECT N AS D1 FROM TN UNION SELECT K AS D1 FROM TN) Q", "2", "-1.5"},
                {"SELECT SUM(Q.D1) FROM (SELECT K AS D1 FROM TN UNION ALL SELECT N AS D1 FROM TN WHERE K = 1) Q", "2", "3.5"},
            };
            for (String[] c : setColumns) {
                try (Statement s = pair.ours.createStatement(); ResultSet r = s.executeQuery(c[0])) {
                    checkEq(Integer.parseInt(c[1]), r.getMetaData().getColumnType(1), c[0] + ": getColumnType");
                    List<BigDecimal> values = new ArrayList<>();
                    while (r.next()) {
                        Object v = r.getObject(1);
                        values.add(new BigDecimal(v.toString()).stripTrailingZeros());
                        checkEq(r.getMetaData().getColumnClassName(1), v.getClass().getName(), c[0] + ": class of " + v);
                    }
                    Collections.sort(values);
                    StringBuilder text = new StringBuilder();
                    for (BigDecimal v : values) {
                        text.append(text.length() > 0 ? " " : "").append(v.toPlainString());
                    }
                    checkEq(c[2], text.toString(), c[0] + ": getObject");
                }
            }
            // A double bound into a NUMERIC column stayed a FLOAT in the
            // transaction's buffer: read there, getLong truncated (0.5 gave 0,
            // -1.5 gave -1) where the committed row rounds (1, -2).
            pair.ours.setAutoCommit(false);
            try (PreparedStatement p = pair.ours.prepareStatement("INSERT INTO TN (K, N) VALUES (?, ?)")) {
                double[] values = {0.5, -1.5, 2.0};
                for (int i = 0; i < values.length; i++) {
                    p.setInt(1, 10 + i);
                    p.setDouble(2, values[i]);
                    p.executeUpdate();
                }
            }
            String sql = "SELECT N FROM TN WHERE K >= 10 ORDER BY 1";
            String[] moments = {"inside the transaction", "after commit"};
            for (String moment : moments) {
                List<String> read = new ArrayList<>();
                try (Statement s = pair.ours.createStatement(); ResultSet r = s.executeQuery(sql)) {
                    while (r.next()) {
                        read.add(r.getString(1) + "/" + r.getLong(1) + "/" + r.getInt(1) + "/" + r.getBigDecimal(1));
                    }
                }
                checkEq(List.of("-1.5/-2/-2/-1.5", "0.5/1/1/0.5", "2.0/2/2/2.0"), read, sql + " " + moment);
                pair.ours.commit();
            }
            pair.ours.setAutoCommit(true);

            // COUNT(DISTINCT) counts one number once however its column
            // holds it written (an INTEGER 1 bound into a NUMERIC column
            // beside the literal 1.0), as SQLite does.
            try (PreparedStatement p = pair.ours.prepareStatement("INSERT INTO TN (K, N) VALUES (?, ?)");
                 Statement s = pair.ours.createStatement()) {
                p.setInt(1, 20);
                p.setInt(2, 1);
                p.executeUpdate();
                s.executeUpdate("INSERT INTO TN (K, N) VALUES (21, 1.0)");
                try (ResultSet r = s.executeQuery("SELECT COUNT(DISTINCT N), COUNT(*) FROM TN WHERE K >= 20")) {
                    check(r.next(), "COUNT(DISTINCT) gives a row");
                    checkEq("1 2", r.getInt(1) + " " + r.getInt(2), "COUNT(DISTINCT) over 1 and 1.0 in a NUMERIC column");
                }
            }

            // A BigDecimal bound into an INTEGER column inside a transaction
            // stayed a NUMERIC in the buffer: COUNT(DISTINCT) counted it
            // apart from an equal INTEGER, K + 1 went on as NUMERIC, and the
            // commit wrote "31.0" into the field beside a "31".
            pair.ours.setAutoCommit(false);
            try (PreparedStatement p = pair.ours.prepareStatement("INSERT INTO TN (K, N) VALUES (?, 1)");
                 Statement s = pair.ours.createStatement()) {
                p.setInt(1, 30);
                p.executeUpdate();
                p.setBigDecimal(1, new BigDecimal("30"));
                p.executeUpdate();
                s.executeUpdate("UPDATE TN SET K = K + 1 WHERE K = 30");
                String counted = "SELECT COUNT(DISTINCT K), COUNT(*), MIN(K), MAX(K) FROM TN WHERE K >= 30";
                for (String moment : moments) {
                    try (ResultSet r = s.executeQuery(counted)) {
                        check(r.next(), counted + " gives a row");
                        checkEq("1 2 31 31", r.getInt(1) + " " + r.getInt(2) + " " + r.getString(3) + " " + r.getString(4),
                                counted + " " + moment);
                    }
                    pair.ours.commit();
                }
            } finally {
                pair.ours.setAutoCommit(true);
            }
        }
        foundTextCases();
    }

    /** A table of the found cases of texts: TC (K INTEGER, S CHAR(4), F FLOAT) holding the collation's AE and SS. */
    static Table foundTexts() {
        Table t = new Table("TC");
        t.columns.add(new Column("K", Kind.INT, "INTEGER", false, false));
        t.columns.add(new Column("S", Kind.CHAR, "CHAR(4)", true, false));
        t.columns.add(new Column("F", Kind.NUM, "FLOAT", false, true));
        t.rows.add(new String[] {"1", "'AE'", "0.5"});
        t.rows.add(new String[] {"2", "'SS'", "NULL"});
        t.rows.add(new String[] {"3", "'\u00e9C'", "1.5"});
        return t;
    }

    static void foundTextCases() throws Exception {
        try (Pair pair = new Pair(List.of(foundTexts()))) {
            // A pattern without a wildcard was an equality by the collation
            // when written ('AE' LIKE '\u00c4' held), not when bound; ASCII gave
            // a signed byte (-126 for \u00e9, -56 for CHAR(200)).
            String[][] queries = {
                {"SELECT TC.K FROM TC WHERE TC.S LIKE '\u00c4'", null},
                {"SELECT TC.K FROM TC WHERE TC.S LIKE '\u00e4'", null},
                {"SELECT TC.K FROM TC WHERE TC.S NOT LIKE '\u00df'", null},
                {"SELECT TC.K, ASCII(TC.S), ASCII(CHAR(200)) FROM TC",
                 "SELECT TC.K, CASE TC.K WHEN 3 THEN 130 ELSE unicode(TC.S) END, 200 FROM TC"},
            };
            for (String[] q : queries) {
                int width = q[0].split(",").length;
                List<String> none = Collections.nCopies(width, null);
                String found = queryDisagreement(pair, new Generated(q[0], q[1] != null ? q[1] : q[0], false, none,
                                                                     Collections.nCopies(width, Kind.INT), none));
                if (found != null) {
                    report("found case " + q[0], found);
                }
            }
            String like = "SELECT TC.K FROM TC WHERE TC.S LIKE ?";
            try (PreparedStatement o = pair.ours.prepareStatement(like); PreparedStatement l = pair.lite.prepareStatement(like)) {
                for (String pattern : new String[] {"\u00c4", "AE", "\u00df%"}) {
                    o.setString(1, pattern);
                    l.setString(1, pattern);
                    List<String> theirs;
                    try (ResultSet r = l.executeQuery()) {
                        theirs = liteRows(r);
                    }
                    try (ResultSet r = o.executeQuery()) {
                        checkEq(theirs, oursRows(r, like), "found case " + like + " with " + pattern);
                    }
                }
            }
            // Texts, truth values and numbers of other types into a FLOAT
            // column were refused with -157, in VALUES, SET and WHERE.
            String insert = "INSERT INTO TC (K, F) VALUES (?, ?)";
            String update = "UPDATE TC SET F = ? WHERE TC.F = ?";
            try (PreparedStatement o = pair.ours.prepareStatement(insert); PreparedStatement l = pair.lite.prepareStatement(insert);
                 PreparedStatement ou = pair.ours.prepareStatement(update); PreparedStatement lu = pair.lite.prepareStatement(update)) {
                o.setInt(1, 4);
                o.setString(2, "2.5");
                l.setInt(1, 4);
                l.setDouble(2, 2.5);
                changeInBoth(o, l, insert + " with setString(2.5)");
                o.setInt(1, 5);
                o.setBoolean(2, true);
                l.setInt(1, 5);
                l.setDouble(2, 1.0);
                changeInBoth(o, l, insert + " with setBoolean(true)");
                ou.setObject(1, "3.0");
                ou.setString(2, "1.5");
                lu.setDouble(1, 3.0);
                lu.setDouble(2, 1.5);
                changeInBoth(ou, lu, update + " with setObject(3.0), setString(1.5)");
            } catch (SQLException e) {
                report("found case: a setter refused a value for a FLOAT column", e.getSQLState() + " " + e.getMessage());
            }
            compareTables(pair, pair.tables, "found case " + update);
        }
    }

    /** A prepared change run in both engines: the counts must agree. */
    static void changeInBoth(PreparedStatement ours, PreparedStatement lite, String where) throws SQLException {
        int theirs = lite.executeUpdate();
        try {
            checkEq(theirs, ours.executeUpdate(), "found case " + where + ": update count");
        } catch (SQLException e) {
            report("found case " + where + " failed", e.getSQLState() + " " + e.getMessage());
        }
    }

    // ---- one seed ----------------------------------------------------------------

    static void runSeed(long seed) throws Exception {
        RandomQueries g = new RandomQueries(seed);
        List<Table> tables = g.tables();
        int before = disagreements;
        try (Pair pair = new Pair(tables)) {
            for (int i = 0; i < queries && disagreements - before < 5; i++) {
                String where = "seed " + seed + ", query " + i;
                Generated q = g.next();
                compareQuery(pair, tables, q, where);
                if (g.chance(20)) {
                    compareScrolling(pair, q, g.random(), where);
                }
            }
            // From here the tables may hold one NUMERIC value in several
            // spellings (1, 1.0 and 1.00 stored by a prepared INSERT, a
            // literal and an UPDATE that computes), which COUNT(DISTINCT)
            // counts once.
            int steps = Math.max(8, queries / 4);
            for (int i = 0; i < steps && disagreements - before < 5; i++) {
                String where = "seed " + seed + ", step " + i;
                int r = g.pick(100);
                if (r < 35) {
                    change(pair, g, where);
                    compareTables(pair, tables, where);
                } else if (r < 60) {
                    comparePrepared(pair, g, where);
                } else if (r < 75) {
                    batch(pair, g, where);
                    compareTables(pair, tables, where);
                } else {
                    transaction(pair, g, where);
                }
            }
            // The changed tables become the ones the next queries (and a
            // disagreement's reproduction) start from.
            List<Table> now = currentTables(pair, tables);
            for (int t = 0; t < tables.size(); t++) {
                tables.get(t).rows.clear();
                tables.get(t).rows.addAll(now.get(t).rows);
            }
            for (int i = 0; i < queries / 3 && disagreements - before < 5; i++) {
                compareQuery(pair, tables, g.next(), "seed " + seed + ", after changes, query " + i);
            }
        }
    }
}
