// The JDBC natives that answer without the SQL layer, from a real JVM over
// the test copy of liblomasql: peers found by the "This" handle (888 for a
// handle not held or of another kind, 805 for a required null text), every
// DatabaseMetaData answer but the catalogs, release by handle, and the Java text
// conversion with its 22021 refusal. Exits non-zero on failure.
package com.loma.sql;

import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.DriverManager;
import java.sql.SQLException;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.failure;

public class JdbcNativesTest {
    static final String INVALID_OBJECT = "888 HY000 invalid object [888]";
    static final String INVALID_ARGUMENT = "805 HY009 invalid argument [805]";

    static void lookups() throws Exception {
        // The Statement natives reached through objects of both classes in
        // turn, the subclass first: each object's own handle is read (a live
        // peer answers, a handle not held fails), whichever class the natives
        // met first.
        int unknown = 424242;
        int livePrepared = JdbcProbe.newPeer(JdbcProbe.PREPARED_STATEMENT);
        int liveStatement = JdbcProbe.newPeer(JdbcProbe.STATEMENT);
        for (int round = 0; round < 4; round++) {
            boolean even = round % 2 == 0;
            Statement live = even ? new PreparedStatement(livePrepared) : new Statement(liveStatement);
            Statement dead = even ? new Statement(unknown) : new PreparedStatement(unknown);
            checkEq("none: 0", failure(live::getMaxRows), "a live " + live.getClass().getSimpleName() + ", round " + round);
            checkEq(INVALID_OBJECT, failure(dead::getMaxRows), "a dead " + dead.getClass().getSimpleName() + ", round " + round);
        }

        int connection = JdbcProbe.newPeer(JdbcProbe.CONNECTION);
        int[] notHeld = {unknown, 0, -1};
        for (int handle : notHeld) {
            Connection c = new Connection(handle);
            Statement s = new Statement(handle);
            ResultSet r = new ResultSet(handle);
            ResultSetMetaData m = new ResultSetMetaData(handle);
            DatabaseMetaData d = new DatabaseMetaData(handle, null);
            String h = " (handle " + handle + ")";
            checkEq(INVALID_OBJECT, failure(c::getTransactionIsolation), "Connection" + h);
            checkEq(INVALID_OBJECT, failure(s::getMaxRows), "Statement" + h);
            checkEq(INVALID_OBJECT, failure(r::getCursorName), "ResultSet" + h);
            checkEq(INVALID_OBJECT, failure(() -> m.getCatalogName(1)), "ResultSetMetaData" + h);
            checkEq(INVALID_OBJECT, failure(d::getDatabaseProductName), "DatabaseMetaData" + h);
            checkEq("none: null", failure(s::getWarnings), "getWarnings looks nothing up" + h);
            checkEq("none: null", failure(c::getWarnings), "Connection getWarnings looks nothing up" + h);
        }
        // A live handle of another kind of peer.
        checkEq(INVALID_OBJECT, failure(new DatabaseMetaData(connection, null)::getDriverName), "a connection as metadata");
        checkEq(INVALID_OBJECT, failure(new Statement(connection)::getMaxRows), "a connection as statement");
        checkEq(INVALID_OBJECT, failure(() -> new ResultSetMetaData(JdbcProbe.newPeer(JdbcProbe.RESULT_SET)).isCurrency(1)),
                "a result set as its metadata");
        int prepared = JdbcProbe.newPeer(JdbcProbe.PREPARED_STATEMENT);
        checkEq("none: 0", failure(new Statement(prepared)::getMaxRows), "Statement natives serve prepared statements");
        checkEq(INVALID_OBJECT, failure(new Connection(prepared)::getCatalog), "a prepared statement as connection");

        // Null texts, and the order of the checks: a null text is refused first.
        checkEq(INVALID_ARGUMENT, failure(() -> { new Connection(unknown).setCatalog(null); return null; }), "setCatalog(null)");
        checkEq(INVALID_ARGUMENT, failure(() -> { new Statement(unknown).setCursorName(null); return null; }), "setCursorName(null)");
        DatabaseMetaData d = new DatabaseMetaData(JdbcProbe.newPeer(JdbcProbe.DATABASE_META_DATA), null);
        checkEq(INVALID_ARGUMENT, failure(() -> d.getPrimaryKeys(null, null, null)), "getPrimaryKeys without a table");
        checkEq(INVALID_ARGUMENT, failure(() -> d.getCrossReference(null, null, "A", null, null, null)),
                "getCrossReference without the foreign table");
        checkEq(INVALID_ARGUMENT, failure(() -> d.getCrossReference(null, null, null, null, null, "B")),
                "getCrossReference without the primary table");

        // Natives the engine does not implement: -134, for live and dead peers alike.
        String notImplemented = "-134 0A000 not implemented [-134]";
        PreparedStatement p = new PreparedStatement(unknown);
        checkEq(notImplemented, failure(() -> { p.setByte(1, (byte) 1); return null; }), "setByte");
        checkEq(notImplemented, failure(() -> { p.setBinaryStreamN(1, null, 0); return null; }), "setBinaryStreamN");
        ResultSet r = new ResultSet(JdbcProbe.newPeer(JdbcProbe.RESULT_SET));
        checkEq(notImplemented, failure(() -> r.getAsciiStream(1)), "getAsciiStream of a live result set");
        checkEq(INVALID_OBJECT, failure(() -> new ResultSet(unknown).getUnicodeStream(1)), "getUnicodeStream of none");
        checkEq("none: ", failure(r::getCursorName), "cursor name");
    }

    static void connectionAnswers() throws Exception {
        Connection c = new Connection(JdbcProbe.newPeer(JdbcProbe.CONNECTION));
        checkEq(2, c.getTransactionIsolation(), "isolation level");
        for (int level : new int[] {0, 1, 2}) {
            checkEq("none: null", failure(() -> { c.setTransactionIsolation(level); return null; }), "isolation " + level);
        }
        for (int level : new int[] {-1, 3, 4, 8}) {
            checkEq("805 HY009 transaction isolation not supported [805]",
                    failure(() -> { c.setTransactionIsolation(level); return null; }), "isolation " + level);
        }
        checkEq("", c.getCatalog(), "catalog");
        checkEq(false, c.getAutoClose(), "auto-close");
        Statement s = new Statement(JdbcProbe.newPeer(JdbcProbe.STATEMENT));
        checkEq(false, s.getMoreResults(), "getMoreResults");
        checkEq(0, s.getQueryTimeout(), "getQueryTimeout");
        checkEq(0, s.getMaxFieldSize(), "getMaxFieldSize");
    }

    static void metaDataAnswers() throws Exception {
        String url = "JDBC:ODBC:LOMA:/nowhere";
        java.sql.DatabaseMetaData d = new DatabaseMetaData(JdbcProbe.newMetaData("/nowhere", url), null);
        Object[][] answers = {
            {"getURL", url}, {"isReadOnly", false},
            {"getNumericFunctions", "abs,acos,asin,atan,atan2,bitand,ceiling,cos,cot,exp,floor,log,log10,mod,power,"
                + "pi,rand,round,sign,sin,sqrt,tan,truncate"},
            {"getStringFunctions", "ascii,concat,char,insert,instr,locate,lower,left,length,ltrim,repeat,replace,"
                + "right,rtrim,space,substring,upper"},
            {"getTimeDateFunctions", "curdate,curtime,dayname,dayofmonth,dayofweek,dayofyear,hour,minute,month,"
                + "monthname,now,quarter,second,timestampadd,timestampdiff,week,year"},
            {"getDatabaseProductName", "LOMASQL"}, {"getDriverName", "LOMASQL"},
            {"getDatabaseProductVersion", "4.0"}, {"getDriverVersion", "4.0"},
            {"getCatalogTerm", "CATALOG"}, {"getSchemaTerm", "SCHEMA"}, {"getProcedureTerm", "PROCEDURE"},
            {"getCatalogSeparator", "."}, {"getIdentifierQuoteString", " "}, {"getSearchStringEscape", "\\"},
            {"getExtraNameCharacters", ""}, {"getSystemFunctions", ""}, {"getUserName", null},
            {"getSQLKeywords", "AUTOINCREMENT,B,BINARY,BLOB,LKT,CLOB,D,DBASE,ENCODED,FN,IMAGE,INDEX,MODIFY,MONEY,"
                + "NUM,PACK,REINDEX,RESTORE,SQL_TSI_DAY,SQL_TSI_HOUR,SQL_TSI_MINUTE,SQL_TSI_MONTH,SQL_TSI_QUARTER,"
                + "SQL_TSI_SECOND,SQL_TSI_WEEK,SQL_TSI_YEAR,T,TEXT,TINYINT,TRANS,TS,VARBINARY,VERIFY,X"},
            {"getDriverMajorVersion", 4}, {"getDriverMinorVersion", 0}, {"getDefaultTransactionIsolation", 2},
            {"getMaxColumnNameLength", 30}, {"getMaxColumnsInTable", 250},
        };
        for (Object[] a : answers) {
            Method m = java.sql.DatabaseMetaData.class.getMethod((String) a[0]);
            checkEq(a[1], m.invoke(d), (String) a[0]);
        }
        String[] noLimit = {"getMaxBinaryLiteralLength", "getMaxCatalogNameLength", "getMaxCharLiteralLength",
            "getMaxColumnsInGroupBy", "getMaxColumnsInIndex", "getMaxColumnsInOrderBy", "getMaxColumnsInSelect",
            "getMaxConnections", "getMaxCursorNameLength", "getMaxIndexLength", "getMaxProcedureNameLength",
            "getMaxRowSize", "getMaxSchemaNameLength", "getMaxStatementLength", "getMaxStatements",
            "getMaxTableNameLength", "getMaxTablesInSelect", "getMaxUserNameLength"};
        String[] yes = {"allTablesAreSelectable", "isCatalogAtStart", "nullsAreSortedLow",
            "storesUpperCaseIdentifiers", "supportsANSI92EntryLevelSQL", "supportsAlterTableWithAddColumn",
            "supportsAlterTableWithDropColumn", "supportsColumnAliasing", "supportsCorrelatedSubqueries",
            "supportsDataDefinitionAndDataManipulationTransactions", "supportsDifferentTableCorrelationNames",
            "supportsGroupBy", "supportsLimitedOuterJoins", "supportsMinimumSQLGrammar",
            "supportsMultipleTransactions", "supportsNonNullableColumns", "supportsOpenStatementsAcrossCommit",
            "supportsOpenStatementsAcrossRollback", "supportsOuterJoins", "supportsSubqueriesInComparisons",
            "supportsSubqueriesInExists", "supportsSubqueriesInIns", "supportsSubqueriesInQuantifieds",
            "supportsTableCorrelationNames", "supportsTransactions", "supportsUnion", "supportsUnionAll",
            "usesLocalFilePerTable", "usesLocalFiles", "dataDefinitionCausesTransactionCommit",
            "supportsOpenCursorsAcrossCommit", "supportsOpenCursorsAcrossRollback"};
        String[] no = {"allProceduresAreCallable", "nullPlusNonNullIsNull",
            "dataDefinitionIgnoredInTransactions", "doesMaxRowSizeIncludeBlobs", "nullsAreSortedAtEnd",
            "nullsAreSortedAtStart", "nullsAreSortedHigh", "storesLowerCaseIdentifiers",
            "storesLowerCaseQuotedIdentifiers", "storesMixedCaseIdentifiers", "storesMixedCaseQuotedIdentifiers",
            "storesUpperCaseQuotedIdentifiers", "supportsANSI92FullSQL", "supportsANSI92IntermediateSQL",
            "supportsCatalogsInDataManipulation", "supportsCatalogsInIndexDefinitions",
            "supportsCatalogsInPrivilegeDefinitions", "supportsCatalogsInProcedureCalls",
            "supportsCatalogsInTableDefinitions", "supportsConvert", "supportsCoreSQLGrammar",
            "supportsDataManipulationTransactionsOnly", "supportsExpressionsInOrderBy", "supportsExtendedSQLGrammar",
            "supportsFullOuterJoins", "supportsGroupByBeyondSelect", "supportsGroupByUnrelated",
            "supportsIntegrityEnhancementFacility", "supportsLikeEscapeClause", "supportsMixedCaseIdentifiers",
            "supportsMixedCaseQuotedIdentifiers", "supportsMultipleResultSets",
            "supportsOrderByUnrelated", "supportsPositionedDelete",
            "supportsPositionedUpdate", "supportsSchemasInDataManipulation", "supportsSchemasInIndexDefinitions",
            "supportsSchemasInPrivilegeDefinitions", "supportsSchemasInProcedureCalls",
            "supportsSchemasInTableDefinitions", "supportsSelectForUpdate", "supportsStoredProcedures"};
        checkEq(32, yes.length, "32 flags always true");
        checkEq(42, no.length, "42 flags always false");
        for (String name : noLimit) {
            checkEq(0, java.sql.DatabaseMetaData.class.getMethod(name).invoke(d), name);
        }
        for (String name : yes) {
            checkEq(true, java.sql.DatabaseMetaData.class.getMethod(name).invoke(d), name);
        }
        for (String name : no) {
            checkEq(false, java.sql.DatabaseMetaData.class.getMethod(name).invoke(d), name);
        }
        for (int level = -1; level <= 8; level++) {
            checkEq(level >= 0 && level <= 2, d.supportsTransactionIsolationLevel(level), "isolation " + level);
        }
        checkEq(false, d.supportsConvert(java.sql.Types.INTEGER, java.sql.Types.VARCHAR), "supportsConvert(int, int)");
        // Catalog queries without a catalog: an empty result with the JDBC columns.
        try (java.sql.ResultSet keys = d.getPrimaryKeys(null, null, "T")) {
            checkEq(false, keys.next(), "no primary keys");
            checkEq(6, keys.getMetaData().getColumnCount(), "primary key columns");
            checkEq("COLUMN_NAME", keys.getMetaData().getColumnName(4), "primary key column 4");
        }
        try (java.sql.ResultSet catalogs = d.getCatalogs()) {
            checkEq(false, catalogs.next(), "no catalogs");
        }
    }

    static void release() throws Exception {
        int before = JdbcProbe.peersAlive();
        int handle = JdbcProbe.newPeer(JdbcProbe.CONNECTION);
        Connection c = new Connection(handle);
        checkEq(before + 1, JdbcProbe.peersAlive(), "a new peer");
        c.destroy(handle);
        checkEq(before, JdbcProbe.peersAlive(), "destroy frees a peer only Java held");
        checkEq(INVALID_OBJECT, failure(c::getCatalog), "a destroyed peer's handle");
        c.destroy(handle);  // again: nothing
        int rs = JdbcProbe.newPeer(JdbcProbe.RESULT_SET);
        new ResultSet(rs).destroy(rs);
        int st = JdbcProbe.newPeer(JdbcProbe.STATEMENT);
        new Statement(st).destroy(st);
        SQL.destroy(JdbcProbe.newPeer(JdbcProbe.DRIVER));
        checkEq(before, JdbcProbe.peersAlive(), "every destroy native releases");
    }

    static void text() throws Exception {
        checkEq("[77, -127, 108, 108, 101, 114]", Arrays.toString(JdbcProbe.toCodePage("M\u00fcller")), "M\u00fcller");
        checkEq("M\u00fcller", JdbcProbe.fromCodePage(JdbcProbe.toCodePage("M\u00fcller")), "M\u00fcller back");
        for (int b = 0x01; b <= 0xFF; b++) {
            byte[] one = {(byte) b};
            String back = JdbcProbe.fromCodePage(one);
            checkEq(Arrays.toString(one), Arrays.toString(JdbcProbe.toCodePage(back)), "byte " + b + " round trip");
        }
        String[] refused = {"5\u20ac", "\u0152", "x\ud83d\ude00", "a\u0000b", "a\u0085b", "\u0080", "\u009f"};
        for (String s : refused) {
            String f = failure(() -> JdbcProbe.toCodePage(s));
            check(f.startsWith("816 22021 character not in code page 850"), "refused " + s + ": " + f);
        }
        checkEq(INVALID_ARGUMENT, failure(() -> JdbcProbe.toCodePage(null)), "null text");
        checkEq("[-83, -48, -43]", Arrays.toString(JdbcProbe.toCodePage("\u00a1\u00f0\u0131")), "the bytes of \u00a1, \u00f0 and \u0131");
        checkEq("\u00a1\u00f0\u0131", JdbcProbe.fromCodePage(new byte[] {(byte) 0xAD, (byte) 0xD0, (byte) 0xD5}),
                "0xAD, 0xD0 and 0xD5 read back");
        checkEq("a\u0001b\tc\u007f", JdbcProbe.fromCodePage(JdbcProbe.toCodePage("a\u0001b\tc\u007f")), "controls kept");
        String longText = "\u00c4rger \u00fcber \u00d6l und Stra\u00dfen: 30 Bytes und mehr \u00a7";
        checkEq(longText, JdbcProbe.fromCodePage(JdbcProbe.toCodePage(longText)), "a longer text");
        // Text is read a stretch of units at a time: lengths around and well
        // beyond a stretch, and refusals just past its end.
        for (int length : new int[] {255, 256, 257, 1000}) {
            StringBuilder b = new StringBuilder();
            for (int i = 0; i < length; i++) {
                b.append(i % 7 == 0 ? '\u00fc' : (char) ('a' + i % 26));
            }
            String text = b.toString();
            checkEq(text, JdbcProbe.fromCodePage(JdbcProbe.toCodePage(text)), length + " characters");
        }
        String filler = "x".repeat(255);
        checkEq("816 22021 character not in code page 850: beyond U+FFFF [816]",
                failure(() -> JdbcProbe.toCodePage(filler + "\ud83d\ude00")), "a surrogate pair across two stretches");
        checkEq("816 22021 character not in code page 850: U+20AC [816]",
                failure(() -> JdbcProbe.toCodePage(filler + "ab\u20ac")), "the euro sign in the second stretch");
    }

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    // In a JVM of its own: an enciphered table, then a commit whose log
    // reaches the disk while its first write into the table fails. The JVM
    // ends with the directory needing recovery, as after a crash.
    static void failEncipheredCommit(Path dir) throws Exception {
        try (java.sql.Connection c = DriverManager.getConnection(url(dir)); java.sql.Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE ITEMS (N INTEGER)");
            s.executeUpdate("ALTER TABLE ITEMS ENCODED ('geheim1')");
            s.executeUpdate("INSERT INTO ITEMS (N) VALUES (1)");
            JdbcProbe.failWrite(2);
            String failed = failure(() -> s.executeUpdate("INSERT INTO ITEMS (N) VALUES (41)"));
            JdbcProbe.failWrite(0);
            System.out.println(failed);
        }
    }

    // A recovery file that names an enciphered table replays only with the
    // table's key, which after a restart no connection can have given:
    // Driver.recover takes the passphrases.
    static void encipheredRecovery() throws Exception {
        Path dir = Files.createTempDirectory("lomasql-enciphered");
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        Process child = new ProcessBuilder(java, "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp",
            System.getProperty("java.class.path"), JdbcNativesTest.class.getName(), "--fail-enciphered-commit",
            dir.toString()).redirectErrorStream(true).start();
        String said = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
        check(child.waitFor(60, TimeUnit.SECONDS), "the failing JVM ends");
        check(said.startsWith("810 "), "the failed commit: " + said);

        String refused = failure(() -> DriverManager.getConnection(url(dir)));
        check(refused.startsWith("810 "), "connect before recover: " + refused);
        Driver driver = (Driver) DriverManager.getDriver(url(dir));
        String without = failure(() -> driver.recover(url(dir)));
        check(without.startsWith("809 "), "recover without the passphrase: " + without);
        String wrong = failure(() -> driver.recover(url(dir), Map.of("ITEMS", "falsch")));
        check(wrong.startsWith("809 "), "recover with a wrong passphrase: " + wrong);
        checkEq("HY009", Checks.stateOf(() -> driver.recover(url(dir), null)), "no passphrases");
        Map<String, String> noText = new HashMap<>();
        noText.put("ITEMS", null);
        checkEq("HY009", Checks.stateOf(() -> driver.recover(url(dir), noText)), "a null passphrase");
        check(driver.recover(url(dir), Map.of("items", "geheim1")), "recover with the passphrase");
        try (java.sql.Connection c = DriverManager.getConnection(url(dir)); java.sql.Statement s = c.createStatement()) {
            s.executeUpdate("PASSPHRASE 'geheim1' FOR ITEMS");
            StringBuilder rows = new StringBuilder();
            try (java.sql.ResultSet r = s.executeQuery("SELECT N FROM ITEMS ORDER BY N")) {
                while (r.next()) rows.append(rows.length() == 0 ? "" : " ").append(r.getInt(1));
            }
            checkEq("1 41", rows.toString(), "the enciphered table after recovery");
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("--fail-enciphered-commit")) {
            failEncipheredCommit(Path.of(args[1]));
            return;
        }
        encipheredRecovery();
        lookups();
        connectionAnswers();
        metaDataAnswers();
        release();
        text();
        Checks.finish("JdbcNativesTest");
    }
}
