// The java.sql contract as generic tools use it, over the engine library
// itself: batches of a prepared statement, what executeUpdate, the moves of
// a result set, the field size limit, holdability, commit under auto-commit
// and the driver's null URL answer, the SQLSTATEs and exception classes of
// errors, the metadata tools read and the column labels of a query.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.stateOf;

import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.BatchUpdateException;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Properties;

public final class JdbcToolContractTest {
    private JdbcToolContractTest() {}

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbctools");
        try (Connection c = DriverManager.getConnection(url(dir))) {
            preparedBatches(c);
            updatesOfAQuery(c);
            moves(c);
            fieldSizeLimit(c);
            holdabilityAndAutoCommit(c);
            nullUrls();
            errors(c);
            columnNames(c);
            everyLabelFindsItsColumn(c);
            indexes(c);
        } finally {
            JdbcExecutionTest.deleteTree(dir);
        }
        Checks.finish("JdbcToolContractTest");
    }

    static List<String> rows(Connection c, String query) throws SQLException {
        List<String> out = new ArrayList<>();
        try (Statement s = c.createStatement(); ResultSet r = s.executeQuery(query)) {
            int n = r.getMetaData().getColumnCount();
            while (r.next()) {
                StringBuilder row = new StringBuilder();
                for (int i = 1; i <= n; i++) {
                    String v = r.getString(i);
                    row.append(i > 1 ? "," : "").append(v == null ? "null" : v.trim());
                }
                out.add(row.toString());
            }
        }
        return out;
    }

    /** The update counts of the BatchUpdateException executeBatch throws, or "none". */
    static String failedBatch(Statement s) {
        try {
            return "none: " + Arrays.toString(s.executeBatch());
        } catch (BatchUpdateException e) {
            return Arrays.toString(e.getUpdateCounts()) + " " + e.getSQLState();
        } catch (SQLException e) {
            return e.getClass().getSimpleName() + " " + e.getSQLState();
        }
    }

    // Each entry runs with the values bound when it was added; a failing
    // entry stops the batch with the counts of those before it, under the
    // rules of a single run: under auto-commit the entries before it stay,
    // without it the failure rolls the open transaction back.
    static void preparedBatches(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE BAT (ID NUMERIC(2,0), NAME CHAR(8))");
        }
        try (PreparedStatement p = c.prepareStatement("INSERT INTO BAT (ID, NAME) VALUES (?, ?)")) {
            checkEq(0, p.executeBatch().length, "an empty batch");
            Object[][] entries = {{1, "one"}, {2, null}, {3, "three"}};
            for (Object[] e : entries) {
                p.setInt(1, (Integer) e[0]);
                p.setString(2, (String) e[1]);
                p.addBatch();
            }
            p.setInt(1, 9);  // after the last addBatch: no entry has it
            checkEq("[1, 1, 1]", Arrays.toString(p.executeBatch()), "the counts of a batch");
            checkEq(Arrays.asList("1,one", "2,null", "3,three"), rows(c, "SELECT ID, NAME FROM BAT ORDER BY ID"),
                    "each entry ran with its own values");
            checkEq(1, p.executeUpdate(), "a run after the batch has the values bound before it");
            checkEq(Arrays.asList("9,three"), rows(c, "SELECT ID, NAME FROM BAT WHERE ID = 9"), "the values kept");
            p.setInt(1, 4);
            p.addBatch();
            p.clearBatch();
            checkEq(0, p.executeBatch().length, "a cleared batch runs nothing");

            String[] modes = {"auto-commit", "transaction"};
            for (String mode : modes) {
                boolean auto = mode.equals("auto-commit");
                c.setAutoCommit(auto);
                try (Statement s = c.createStatement()) {
                    s.executeUpdate("DELETE FROM BAT");
                    if (!auto) {
                        c.commit();
                        s.executeUpdate("INSERT INTO BAT (ID, NAME) VALUES (50, 'before')");
                    }
                }
                for (int id : new int[] {11, 12, 999, 14}) {
                    p.setInt(1, id);
                    p.setString(2, "x");
                    p.addBatch();
                }
                checkEq("[1, 1] 22001", failedBatch(p), mode + ": the counts before the failing entry");
                checkEq(auto ? Arrays.asList("11", "12") : Arrays.asList(), rows(c, "SELECT ID FROM BAT ORDER BY ID"),
                        mode + ": what stays of a failed batch");
                checkEq(0, p.executeBatch().length, mode + ": the batch is empty after its failure");
            }
            c.setAutoCommit(true);
        }
        // A caller may fill one array or date object again for each entry:
        // every entry keeps the value it was added with, not the object's
        // last contents.
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE REUSED (ID INTEGER, BV VARBINARY(4), DV DATE, SV TIMESTAMP)");
        }
        try (PreparedStatement p = c.prepareStatement("INSERT INTO REUSED (ID, BV, DV, SV) VALUES (?, ?, ?, ?)")) {
            byte[] bytes = new byte[1];
            java.sql.Date day = java.sql.Date.valueOf("2020-01-01");
            java.sql.Timestamp stamp = java.sql.Timestamp.valueOf("2020-01-01 10:00:00");
            for (int i = 1; i <= 3; i++) {
                bytes[0] = (byte) ('0' + i);
                day.setTime(java.sql.Date.valueOf("2020-01-0" + i).getTime());
                stamp.setTime(java.sql.Timestamp.valueOf("2020-01-01 1" + i + ":00:00").getTime());
                p.setInt(1, i);
                p.setBytes(2, bytes);
                p.setDate(3, day);
                p.setTimestamp(4, stamp);
                p.addBatch();
            }
            checkEq("[1, 1, 1]", Arrays.toString(p.executeBatch()), "a batch of reused objects");
        }
        try (Statement s = c.createStatement();
             ResultSet r = s.executeQuery("SELECT ID, BV, DV, SV FROM REUSED ORDER BY ID")) {
            List<String> got = new ArrayList<>();
            while (r.next()) {
                got.add(r.getInt(1) + " " + new String(r.getBytes(2), java.nio.charset.StandardCharsets.US_ASCII) + " "
                        + r.getDate(3) + " " + r.getTimestamp(4));
            }
            checkEq(Arrays.asList("1 1 2020-01-01 2020-01-01 11:00:00.0", "2 2 2020-01-02 2020-01-01 12:00:00.0",
                                  "3 3 2020-01-03 2020-01-01 13:00:00.0"),
                    got, "each entry holds the values it was added with");
            s.executeUpdate("DROP TABLE REUSED");
        }
        try (PreparedStatement q = c.prepareStatement("SELECT ID FROM BAT WHERE ID > ?")) {
            q.setInt(1, 0);
            q.addBatch();
            checkEq("[] 07000", failedBatch(q), "a batch of a query");
        }
        try (Statement s = c.createStatement()) {
            s.addBatch("INSERT INTO BAT (ID) VALUES (20)");
            s.addBatch("SELECT ID FROM BAT");
            s.addBatch("INSERT INTO BAT (ID) VALUES (21)");
            checkEq("[1] 07000", failedBatch(s), "a statement batch with a query");
            s.executeUpdate("DROP TABLE BAT");
        }
    }

    // A query's rows are never the answer of executeUpdate: the count 0 hid
    // the mistake. Refused for a statement and for a prepared one.
    static void updatesOfAQuery(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE UPQ (N INTEGER)");
            s.executeUpdate("INSERT INTO UPQ (N) VALUES (1)");
            checkEq("07000", stateOf(() -> s.executeUpdate("SELECT N FROM UPQ")), "executeUpdate of a query");
            checkEq(Arrays.asList("1"), JdbcExecutionTest.readFirstColumn(s.executeQuery("SELECT N FROM UPQ")),
                    "the statement serves on");
            try (PreparedStatement p = c.prepareStatement("SELECT N FROM UPQ WHERE N = ?")) {
                p.setInt(1, 1);
                checkEq("07000", stateOf(p::executeUpdate), "executeUpdate of a prepared query");
                checkEq(Arrays.asList("1"), JdbcExecutionTest.readFirstColumn(p.executeQuery()), "it runs as a query");
            }
            checkEq(1, s.executeUpdate("UPDATE UPQ SET N = 2"), "an update's count");
            s.executeUpdate("DROP TABLE UPQ");
        }
    }

    // A scroll-insensitive result reaches every row by every move; a
    // forward-only one is read by next() and refuses the other moves.
    static void moves(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE MOV (N INTEGER)");
            for (int i = 1; i <= 4; i++) {
                s.executeUpdate("INSERT INTO MOV (N) VALUES (" + i + ")");
            }
        }
        try (Statement s = c.createStatement(ResultSet.TYPE_SCROLL_INSENSITIVE, ResultSet.CONCUR_READ_ONLY);
             ResultSet r = s.executeQuery("SELECT N FROM MOV ORDER BY N")) {
            List<String> seen = new ArrayList<>();
            check(r.next() && r.next(), "two rows by next()");
            seen.add(r.getRow() + ":" + r.getInt(1));
            check(r.previous(), "previous() after next()");
            seen.add(r.getRow() + ":" + r.getInt(1));
            check(r.first(), "first()");
            seen.add(r.getRow() + ":" + r.getInt(1));
            check(r.last(), "last()");
            seen.add(r.getRow() + ":" + r.getInt(1));
            check(r.absolute(1), "absolute(1) after last()");
            seen.add(r.getRow() + ":" + r.getInt(1));
            check(r.relative(2), "relative(2)");
            seen.add(r.getRow() + ":" + r.getInt(1));
            r.beforeFirst();
            while (r.next()) {
                seen.add(String.valueOf(r.getInt(1)));
            }
            checkEq(Arrays.asList("2:2", "1:1", "1:1", "4:4", "1:1", "3:3", "1", "2", "3", "4"), seen,
                    "the rows of a scroll-insensitive result");
        }
        try (Statement s = c.createStatement(); ResultSet r = s.executeQuery("SELECT N FROM MOV ORDER BY N")) {
            checkEq(ResultSet.TYPE_FORWARD_ONLY, r.getType(), "the default type");
            check(r.next(), "next() of a forward-only result");
            String[] refused = {
                stateOf(r::first), stateOf(r::last), stateOf(() -> r.absolute(2)), stateOf(r::previous),
                stateOf(() -> r.relative(1)), stateOf(() -> { r.beforeFirst(); return null; }),
                stateOf(() -> { r.afterLast(); return null; }),
            };
            checkEq("[24000, 24000, 24000, 24000, 24000, 24000, 24000]", Arrays.toString(refused),
                    "the moves of a forward-only result");
            check(r.next() && r.getInt(1) == 2, "next() reads on after the refusals");
        }
        try (Statement s = c.createStatement()) {
            s.executeUpdate("DROP TABLE MOV");
        }
    }

    // setMaxFieldSize cuts the texts and binaries of the result sets read
    // after it; numbers stay whole.
    static void fieldSizeLimit(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE FSZ (TXT CHAR(10), QTY INTEGER)");
            s.executeUpdate("INSERT INTO FSZ (TXT, QTY) VALUES ('abcdefgh', 1234567)");
            s.setMaxFieldSize(3);
            checkEq(3, s.getMaxFieldSize(), "the limit");
            try (ResultSet r = s.executeQuery("SELECT TXT, QTY FROM FSZ")) {
                check(r.next(), "the row");
                checkEq("abc", r.getString(1), "a text cut to the limit");
                checkEq("abc", r.getObject(1), "getObject of the text");
                checkEq("1234567", r.getString(2).trim(), "a number is not cut");
            }
            s.setMaxFieldSize(0);
            try (ResultSet r = s.executeQuery("SELECT TXT FROM FSZ")) {
                check(r.next(), "the row without a limit");
                checkEq("abcdefgh", r.getString(1).trim(), "no limit");
            }
            s.executeUpdate("DROP TABLE FSZ");
        }
    }

    // Result sets stay open over a commit (and say so); commit and rollback
    // are refused while auto-commit ends every statement by itself.
    static void holdabilityAndAutoCommit(Connection c) throws SQLException {
        java.sql.DatabaseMetaData md = c.getMetaData();
        checkEq(ResultSet.HOLD_CURSORS_OVER_COMMIT, c.getHoldability(), "the connection's holdability");
        checkEq(ResultSet.HOLD_CURSORS_OVER_COMMIT, md.getResultSetHoldability(), "the metadata's holdability");
        check(md.supportsResultSetHoldability(ResultSet.HOLD_CURSORS_OVER_COMMIT), "held over commits");
        check(!md.supportsResultSetHoldability(ResultSet.CLOSE_CURSORS_AT_COMMIT), "not closed at commit");
        checkEq("0A000", stateOf(() -> c.createStatement(ResultSet.TYPE_FORWARD_ONLY, ResultSet.CONCUR_READ_ONLY,
                                                         ResultSet.CLOSE_CURSORS_AT_COMMIT)),
                "a statement closing its results at commit");
        check(md.supportsMultipleOpenResults(), "a result kept by getMoreResults stays open");
        check(md.dataDefinitionCausesTransactionCommit(), "a table definition commits");
        check(md.supportsOpenCursorsAcrossCommit() && md.supportsOpenCursorsAcrossRollback(), "open across commits");
        checkEq("25000", stateOf(() -> { c.commit(); return null; }), "commit under auto-commit");
        checkEq("25000", stateOf(() -> { c.rollback(); return null; }), "rollback under auto-commit");
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE HLD (N INTEGER)");
            s.executeUpdate("INSERT INTO HLD (N) VALUES (1)");
            s.executeUpdate("INSERT INTO HLD (N) VALUES (2)");
            c.setAutoCommit(false);
            try (Statement q = c.createStatement(); ResultSet r = q.executeQuery("SELECT N FROM HLD ORDER BY N")) {
                checkEq(ResultSet.HOLD_CURSORS_OVER_COMMIT, r.getHoldability(), "a result set's holdability");
                check(r.next(), "the first row");
                s.executeUpdate("INSERT INTO HLD (N) VALUES (3)");
                c.commit();
                check(r.next() && r.getInt(1) == 2, "the result reads on after the commit");
            }
            c.rollback();
            c.setAutoCommit(true);
            s.executeUpdate("DROP TABLE HLD");
        }
    }

    /** "SQLSTATE class code" of what the action throws, or "none". */
    static String thrown(Checks.Action action) {
        try {
            action.run();
            return "none";
        } catch (SQLException e) {
            return e.getSQLState() + " " + e.getClass().getSimpleName() + " " + e.getErrorCode();
        } catch (Exception e) {
            return e.toString();
        }
    }

    // Every error has a valid SQLSTATE and the java.sql subclass its class
    // names; an error is reported once, by the call that met it.
    static void errors(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE ERR (ID NUMERIC(2,0), NAME CHAR(4))");
            s.executeUpdate("INSERT INTO ERR (ID, NAME) VALUES (1, 'a')");
            Object[][] cases = {
                {"a syntax error", (Checks.Action) () -> s.executeUpdate("SELEC 1"), "42W04 SQLSyntaxErrorException -131"},
                {"a value too large for its column", (Checks.Action) () -> s.executeUpdate("INSERT INTO ERR (ID) VALUES (123)"),
                 "22001 SQLDataException 811"},
                {"an isolation level not offered",
                 (Checks.Action) () -> { c.setTransactionIsolation(Connection.TRANSACTION_SERIALIZABLE); return null; },
                 "HYC00 SQLFeatureNotSupportedException 805"},
                {"a null cursor name", (Checks.Action) () -> { s.setCursorName(null); return null; },
                 "HY009 SQLException 805"},
                {"an unknown column", (Checks.Action) () -> s.executeQuery("SELECT NOPE FROM ERR"),
                 "52003 SQLException -143"},
            };
            for (Object[] e : cases) {
                checkEq(e[2], thrown((Checks.Action) e[1]), (String) e[0]);
            }
            Connection closed = DriverManager.getConnection(c.getMetaData().getURL());
            closed.close();
            checkEq("08003 SQLNonTransientConnectionException 0", thrown(closed::createStatement), "a closed connection");

            try (PreparedStatement p = c.prepareStatement("SELECT NAME FROM ERR WHERE ID = ?")) {
                checkEq("42W13 SQLSyntaxErrorException -159", thrown(() -> { p.setInt(2, 1); return null; }),
                        "a refused setter");
                checkEq("none", thrown(() -> { p.setInt(1, 1); return null; }), "a valid setter after it");
                checkEq(Arrays.asList("a"), JdbcExecutionTest.readFirstColumn(p.executeQuery()), "the run after it");
            }
            try (ResultSet r = s.executeQuery("SELECT ID, NAME FROM ERR")) {
                check(r.next(), "a row");
                checkEq("52003", stateOf(() -> r.findColumn("NOPE")), "findColumn of an unknown label");
                checkEq("a", r.getString(2).trim(), "a getter after the failed findColumn");
                checkEq(1, r.getInt("ID"), "a getter by label after it");
            }
            s.executeUpdate("DROP TABLE ERR");
        }
    }

    // Labels and names as row mappers read them: a column's label is its
    // name without the qualifier, an AS gives the label and keeps the
    // column's name, the table is the stored one (not its correlation
    // name); lookups by the qualified text still find the column. Type names
    // agree with the type codes, dates and timestamps fit their texts.
    static void columnNames(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE CN (ID INTEGER, NAME CHAR(6), DAY DATE, STAMP TIMESTAMP)");
            s.executeUpdate("INSERT INTO CN (ID, NAME, DAY, STAMP) VALUES (7, 'x', {d '2024-02-29'}, {ts '2024-02-29 10:11:12'})");
            try (ResultSet r = s.executeQuery("SELECT A.ID, A.NAME AS N2, COUNT(*), A.DAY, A.STAMP FROM CN A GROUP BY A.ID, A.NAME, A.DAY, A.STAMP")) {
                java.sql.ResultSetMetaData md = r.getMetaData();
                List<String> described = new ArrayList<>();
                for (int i = 1; i <= md.getColumnCount(); i++) {
                    described.add(md.getColumnLabel(i) + "/" + md.getColumnName(i) + "/" + md.getTableName(i) + "/"
                                  + md.getColumnType(i) + "/" + md.getColumnTypeName(i) + "/" + md.getColumnDisplaySize(i));
                }
                checkEq(Arrays.asList("ID/ID/CN/4/INTEGER/10", "N2/NAME/CN/1/CHAR/6", "count(*)/count(*)//4/INTEGER/10",
                                      "DAY/DAY/CN/91/DATE/10", "STAMP/STAMP/CN/93/TIMESTAMP/19"),
                        described, "label/name/table/type/type name/display size");
                check(r.next(), "the row");
                checkEq(7, r.getInt("ID"), "by label");
                checkEq(7, r.getInt("A.ID"), "by the qualified text");
                checkEq("x", r.getString("N2").trim(), "by alias");
                checkEq("2024-02-29".length(), r.getString(4).length(), "a date's text fits its display size");
                checkEq("2024-02-29 10:11:12".length(), r.getString(5).length(), "a timestamp's text fits its display size");
            }
            s.executeUpdate("DROP TABLE CN");
        }
    }

    // Every label getColumnLabel reports finds its column, in any letter
    // case: aggregates, expressions, constants (an umlaut among them) and
    // function calls as well as names (only names and aliases were found;
    // getInt("count(*)") failed with -143). Scrollable results and prepared
    // runs read the same rows.
    static void everyLabelFindsItsColumn(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE LB (ID INTEGER, NAME CHAR(8))");
            s.executeUpdate("INSERT INTO LB (ID, NAME) VALUES (4, 'max')");
            s.executeUpdate("INSERT INTO LB (ID, NAME) VALUES (9, 'eva')");
            String[] queries = {
                "SELECT COUNT(*), MAX(ID), MIN(NAME) AS LOW, SUM(ID * 2), COUNT(NAME) FROM LB",
                "SELECT ID, ID + 1, 'Äpfel', UPPER(NAME), 2.5, NAME AS N, LB.NAME FROM LB WHERE ID = 4",
            };
            for (String query : queries) {
                for (int kind = 0; kind < 2; kind++) {
                    try (Statement scroll = c.createStatement(kind == 0 ? ResultSet.TYPE_FORWARD_ONLY
                                                                        : ResultSet.TYPE_SCROLL_INSENSITIVE,
                                                              ResultSet.CONCUR_READ_ONLY);
                         PreparedStatement p = c.prepareStatement(query);
                         ResultSet r = kind == 0 ? p.executeQuery() : scroll.executeQuery(query)) {
                        check(r.next(), query + ": the row");
                        java.sql.ResultSetMetaData md = r.getMetaData();
                        for (int i = 1; i <= md.getColumnCount(); i++) {
                            String label = md.getColumnLabel(i);
                            for (String asked : new String[] {label, label.toUpperCase(java.util.Locale.ROOT),
                                                              label.toLowerCase(java.util.Locale.ROOT)}) {
                                String what = query + " (" + kind + "): the label " + asked;
                                checkEq(i, stateOrColumn(() -> r.findColumn(asked)), what);
                                checkEq(r.getString(i), stateOrColumn(() -> r.getString(asked)), what + " read");
                            }
                        }
                    }
                }
            }
            try (ResultSet r = s.executeQuery("SELECT COUNT(*) FROM LB")) {
                check(r.next(), "the count");
                checkEq(2, r.getInt("count(*)"), "getInt of the label of COUNT(*)");
                checkEq(2, r.getInt("COUNT(*)"), "getInt of COUNT(*) as written");
                @SuppressWarnings("deprecation")
                Object scaled = stateOrColumn(() -> r.getBigDecimal("count(*)", 2));
                checkEq(new java.math.BigDecimal("2.00"), scaled, "getBigDecimal by label with a scale (it was refused)");
                checkEq("52003", stateOf(() -> r.findColumn("count()")), "a label no column has");
            }
            s.executeUpdate("DROP TABLE LB");
        }
    }

    /** The column or value the action answers, or the SQLSTATE it fails with. */
    static Object stateOrColumn(Checks.Action action) {
        try {
            return action.run();
        } catch (Exception e) {
            return e instanceof SQLException ? ((SQLException) e).getSQLState() : e.toString();
        }
    }

    // An index tag is named after its column; the engine keeps no unique
    // keys, so unique=true lists the statistics row alone. Table names are
    // upper case, as storesUpperCaseIdentifiers() says.
    static void indexes(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE IXT (K INTEGER INDEX, V CHAR(3))");
            java.sql.DatabaseMetaData md = c.getMetaData();
            check(md.storesUpperCaseIdentifiers(), "identifiers are stored upper case");
            for (boolean unique : new boolean[] {false, true}) {
                List<String> seen = new ArrayList<>();
                try (ResultSet r = md.getIndexInfo(null, null, "IXT", unique, false)) {
                    while (r.next()) {
                        seen.add(r.getString("TABLE_NAME") + "/" + r.getBoolean("NON_UNIQUE") + "/" + r.getString("INDEX_NAME")
                                 + "/" + r.getShort("TYPE") + "/" + r.getString("COLUMN_NAME"));
                    }
                }
                checkEq(unique ? Arrays.asList("IXT/true/null/0/null")
                               : Arrays.asList("IXT/true/null/0/null", "IXT/true/K/3/K"), seen, "getIndexInfo, unique " + unique);
            }
            try (ResultSet r = md.getTables(null, null, "IX%", null)) {
                check(r.next() && "IXT".equals(r.getString("TABLE_NAME")), "getTables gives the stored name");
            }
            s.executeUpdate("DROP TABLE IXT");
        }
    }

    static void nullUrls() throws SQLException {
        Driver driver = new Driver();
        checkEq("HY009", stateOf(() -> driver.acceptsURL(null)), "acceptsURL(null)");
        checkEq("HY009", stateOf(() -> driver.connect(null, new Properties())), "connect(null, info)");
        checkEq(null, driver.connect("jdbc:other:x", new Properties()), "a URL of another driver");
    }
}
