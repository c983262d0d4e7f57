// The execution natives from a real JVM, through java.sql only, over the
// engine library itself: connecting (and the refusals), statements run for
// their transaction effect, error chains with their SQLSTATE after which the
// connection serves on, prepared statements, and the recovery state of a
// directory (810 on connect until recover), and result sets read on one
// thread while another closes them or their owners, statements prepared on
// threads while another closes their connection, and one result set or
// statement used by two threads at once, threads mixing one connection's
// transaction while it closes, and the page cache's bound (its
// system property, its setter, tables far larger than it). Run with
// -Xcheck:jni and -Dlomasql.pageCacheKB=5000.
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.failure;
import static com.loma.sql.Checks.stateOf;

import java.io.IOException;
import java.math.BigDecimal;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

public final class JdbcExecutionTest {
    private JdbcExecutionTest() {}

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    public static void main(String[] args) throws Exception {
        Path dir = Files.createTempDirectory("jdbcexec");
        try {
            transactionStatements(dir);
            errorChains(dir);
            preparedStatements(dir);
            changes(dir);
            deadlock(dir);
            updatesAndDeletes(dir);
            queries(dir);
            nullsInExpressions(dir);
            resultsOfRepeatedRuns(dir);
            bindsBetweenRuns(dir);
            datesOutsideTheCalendar(dir);
            daysOfOctober1582(dir);
            everyCodePageCharacterInAnIndex(dir);
            likeMatchesBytesInEveryForm(dir);
            asciiInvertsChar(dir);
            codePageBytesInTheFile(dir);
            boundDoublesAsTheirLiterals(dir);
            textsTooLargeToBind(dir);
            wholeNumbersOutOfRange(dir);
            fractionsInIntegerColumns(dir);
            numbersInTexts(dir);
            bits(dir);
            numericDecimals(dir);
            largeCounts(dir);
            moreResults(dir);
            queriesOfNoQuery(dir);
            progressAndCancel(dir);
            cancelWhileWaitingForATable(dir);
            indicatorCallsIntoItsConnection(dir);
            closesWhileReading(dir);
            closesWhilePreparing(dir);
            copiedRowsAnswerAsThePeer(dir);
            sharedBetweenThreads(dir);
            workersOfOneConnection(dir);
            closesOnTwoThreads(dir);
            pageCache(dir);
            dirtyRecoveryFile(Files.createTempDirectory(dir, "dirty"));
            replacedDirectory(Files.createTempDirectory(dir, "replaced"));
        } finally {
            deleteTree(dir);
        }
        Checks.finish("JdbcExecutionTest");
    }

    static void transactionStatements(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            check(c.getAutoCommit(), "auto-commit starts on");
            // BEGIN switches auto-commit off; COMMIT and ROLLBACK end the transaction.
            String[][] runs = {
                {"BEGIN TRANSACTION", "false"},
                {"COMMIT", "false"},
                {"ROLLBACK", "false"},
            };
            for (String[] run : runs) {
                checkEq(false, s.execute(run[0]), run[0] + " gives no result set");
                checkEq(Boolean.valueOf(run[1]), c.getAutoCommit(), "auto-commit after " + run[0]);
            }
            c.setAutoCommit(true);
            check(c.getAutoCommit(), "auto-commit switched back on");
            checkEq("25000", stateOf(() -> { c.commit(); return null; }), "commit() under auto-commit");
            checkEq("25000", stateOf(() -> { c.rollback(); return null; }), "rollback() under auto-commit");
            checkEq(0, s.executeUpdate("COMMIT"), "update count of COMMIT");
        }
    }

    static void errorChains(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            String[][] bad = {
                // text, SQLSTATE of the first error
                {"SELEKT 1", "42W04"},
                {"COMMIT COMMIT", "42W04"},
            };
            for (String[] b : bad) {
                try {
                    s.execute(b[0]);
                    check(false, b[0] + " fails");
                } catch (SQLException e) {
                    checkEq(b[1], e.getSQLState(), "SQLSTATE of " + b[0]);
                    check(e.getErrorCode() == -131, b[0] + " error code " + e.getErrorCode());
                }
                // The connection serves on.
                checkEq(false, s.execute("COMMIT"), "COMMIT after " + b[0]);
            }
            checkEq("22021", stateOf(() -> s.execute("COMMIT \u20ac")), "text the code page cannot hold");
            checkEq("0A000", stateOf(() -> c.prepareCall("COMMIT")), "no callable statements");
            s.close();
            check(!"none".equals(stateOf(() -> s.execute("COMMIT"))), "a closed statement refuses to run");
        }
        try {
            DriverManager.getConnection("jdbc:odbc:loma:");
            check(false, "a URL without a directory is refused");
        } catch (SQLException e) {
            checkEq("08001", e.getSQLState(), "URL without a directory");
        }
    }

    static void preparedStatements(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir))) {
            try (PreparedStatement p = c.prepareStatement("COMMIT")) {
                // Without placeholders every setter is refused with the index named.
                String refused = failure(() -> {
                    p.setInt(1, 5);
                    return null;
                });
                check(refused.startsWith("-159 42W13 illegal column number 1"), "setInt(1) on no placeholder: " + refused);
                // Each run after the first parses the text again.
                for (int i = 0; i < 3; i++) {
                    p.clearParameters();
                    checkEq(false, p.execute(), "prepared COMMIT run " + i);
                }
            }
            checkEq("42W04", stateOf(() -> c.prepareStatement("COMMIT ?")), "a text that does not parse is not prepared");
        }
    }

    // Tables made, rows inserted by text and by a prepared statement run twice
    // with other values, kept or dropped by commit and rollback.
    static void changes(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            checkEq(0, s.executeUpdate("CREATE TABLE P (N INTEGER, W CHAR(10))"), "CREATE TABLE");
            checkEq(1, s.executeUpdate("INSERT INTO P (N, W) VALUES (1, 'eins')"), "INSERT by text");
            c.setAutoCommit(false);
            try (PreparedStatement p = c.prepareStatement("INSERT INTO P (N, W) VALUES (?, ?)")) {
                Object[][] rows = {{2, "zwei"}, {3, "drei"}};
                for (Object[] row : rows) {
                    p.setInt(1, (Integer) row[0]);
                    p.setString(2, (String) row[1]);
                    checkEq(1, p.executeUpdate(), "prepared INSERT of " + row[0]);
                }
                checkEq("22018", stateOf(() -> {
                    p.setString(1, "x");
                    return null;
                }), "a text that is no number for an INTEGER");
                checkEq("22021", stateOf(() -> {
                    p.setString(2, "\u20ac");
                    return null;
                }), "text the code page cannot hold");
                // Unbound cells: one -188 each (the refused setters' errors
                // were reported by them, once); the run does not start, so
                // nothing is rolled back.
                p.clearParameters();
                checkEq(List.of(-188, -188), codesOf(() -> p.executeUpdate()), "run without values");
            }
            c.commit();
            checkEq(1, s.executeUpdate("INSERT INTO P (N, W) VALUES (4, 'vier')"), "INSERT in a transaction");
            c.rollback();
            checkEq(1, s.executeUpdate("INSERT INTO P (N, W) VALUES (5, 'fuenf')"), "INSERT after rollback");
            c.commit();
            String tooLong = failure(() -> s.executeUpdate("INSERT INTO P (N, W) VALUES (6, 'viel zu lang')"));
            check(!tooLong.startsWith("none"), "a value too long fails: " + tooLong);
            checkEq(1, s.executeUpdate("INSERT INTO P (N, W) VALUES (7, 'sieben')"), "the connection serves on");
            c.commit();
        }
        checkEq(Arrays.asList(1, 2, 3, 5, 7), numbersOf(dir.resolve("p.dbf")), "rows on disk");
    }

    // UPDATE and DELETE with their update counts, kept or dropped by commit
    // and rollback.
    static void updatesAndDeletes(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE Q (N INTEGER, W CHAR(10))");
            for (int i = 1; i <= 5; i++) s.executeUpdate("INSERT INTO Q (N, W) VALUES (" + i + ", 'w" + i + "')");
            checkEq(2, s.executeUpdate("UPDATE Q SET N = N * 10 WHERE N > 3"), "UPDATE count");
            checkEq(1, s.executeUpdate("DELETE FROM Q WHERE N = 1"), "DELETE count");
            c.setAutoCommit(false);
            checkEq(4, s.executeUpdate("DELETE FROM Q"), "DELETE of every row");
            c.rollback();
            checkEq(1, s.executeUpdate("UPDATE Q SET N = 3 WHERE N = 2"), "UPDATE in a transaction");
            c.commit();
        }
        checkEq(List.of(3, 3, 40, 50), sorted(numbersOf(dir.resolve("q.dbf"))), "rows on disk");
    }

    // Rows read back through queries, changed by UPDATE and DELETE with their
    // update counts, kept or dropped by commit and rollback; a prepared query
    // run twice with other values.
    static void queries(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE QR (N INTEGER, W CHAR(10))");
            for (int i = 1; i <= 5; i++) s.executeUpdate("INSERT INTO QR (N, W) VALUES (" + i + ", 'w" + i + "')");
            checkEq(List.of("1 w1", "2 w2", "3 w3", "4 w4", "5 w5"), rows(s, "SELECT N, W FROM QR ORDER BY N"), "rows inserted");
            checkEq(2, s.executeUpdate("UPDATE QR SET W = 'neu' WHERE N > 3"), "UPDATE count");
            checkEq(1, s.executeUpdate("DELETE FROM QR WHERE N = 1"), "DELETE count");
            c.setAutoCommit(false);
            checkEq(4, s.executeUpdate("DELETE FROM QR"), "DELETE of every row");
            checkEq(List.of(), rows(s, "SELECT N, W FROM QR"), "the transaction sees its own deletes");
            c.rollback();
            checkEq(List.of("2 w2", "3 w3", "4 neu", "5 neu"), rows(s, "SELECT N, W FROM QR ORDER BY N"), "after rollback");
            try (PreparedStatement p = c.prepareStatement("SELECT W FROM QR WHERE N = ?")) {
                for (int n : new int[] {2, 4}) {
                    p.setInt(1, n);
                    try (ResultSet r = p.executeQuery()) {
                        check(r.next(), "a row for " + n);
                        checkEq(n == 2 ? "w2" : "neu", r.getString(1).trim(), "prepared query for " + n);
                        check(!r.next(), "one row for " + n);
                    }
                }
                // Closing a result set closes its peer (its description goes
                // with the query) and gives the handle up.
                p.setInt(1, 3);
                ResultSet r = p.executeQuery();
                java.sql.ResultSetMetaData described = r.getMetaData();
                checkEq(1, described.getColumnCount(), "columns while open");
                r.close();
                checkEq(0, described.getColumnCount(), "columns once the result set is closed");
                check(r.isClosed(), "closed");
                checkEq("24000", stateOf(() -> r.next()), "next on a closed result set");
            }
            c.commit();
        }
    }

    // A NULL in an expression as java.sql reads it: arithmetic over a NULL
    // (a difference too, and more arithmetic over that) reads as NULL, while
    // a concatenation takes a NULL for the empty text, as the metadata says.
    static void nullsInExpressions(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE NE (KA INTEGER, N NUMERIC(6,2), W CHAR(4))");
            s.executeUpdate("INSERT INTO NE (KA) VALUES (NULL)");
            try (ResultSet r = s.executeQuery("SELECT KA - 2, KA - 2 + 0, N - 0.5, KA + 2, W || 'x', CONCAT(W, 'x') FROM NE")) {
                check(r.next(), "a row");
                for (int column = 1; column <= 4; column++) {
                    checkEq(null, r.getObject(column), "arithmetic over NULL in column " + column);
                    check(r.wasNull(), "column " + column + " was NULL");
                }
                final boolean nullPlusNonNullIsNull = c.getMetaData().nullPlusNonNullIsNull();
                for (int column = 5; column <= 6; column++) {
                    String text = r.getString(column);
                    checkEq(nullPlusNonNullIsNull, text == null, "nullPlusNonNullIsNull for column " + column);
                    checkEq("x", text == null ? null : text.trim(), "NULL concatenated in column " + column);
                }
            }
        }
    }

    // A prepared query run again and again, its result read in every way a
    // caller leaves it: to the end and closed (the statement keeps the peer
    // for its next run), closed early, left open for the next run, read by
    // position, described. Every run reads its own rows, changes of its own
    // transaction and commits of another connection between runs included;
    // a statement closed while keeping a peer lets it go with its own.
    static void resultsOfRepeatedRuns(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Connection other = DriverManager.getConnection(url(dir));
             Statement s = c.createStatement(); Statement o = other.createStatement()) {
            s.executeUpdate("CREATE TABLE RR (N INTEGER INDEX, W CHAR(10))");
            for (int i = 1; i <= 4; i++) s.executeUpdate("INSERT INTO RR (N, W) VALUES (" + i + ", 'w" + i + "')");
            PreparedStatement p = c.prepareStatement("SELECT W FROM RR WHERE N <= ?");
            // how: "end" read to the end and closed, "early" closed after one row,
            // "open" left open, "absolute" a refused move before next(), "described" metadata asked.
            String[][] runs = {
                {"end", "2", "", "w1 w2"},
                {"end", "2", "", "w1 w2"},
                {"early", "3", "", "w1 w2 w3"},
                {"end", "1", "other inserts", "w1"},
                {"open", "9", "", "w1 w2 w3 w4 w5"},
                {"end", "9", "own insert", "w1 w2 w3 w4 w5 w6"},
                {"absolute", "2", "", "w1 w2"},
                {"end", "9", "rollback", "w1 w2 w3 w4 w5"},
                {"described", "9", "other deletes", "w1 w2 w3 w4"},
                {"end", "9", "", "w1 w2 w3 w4"},
            };
            ResultSet left = null;
            for (String[] run : runs) {
                switch (run[2]) {
                    case "other inserts": o.executeUpdate("INSERT INTO RR (N, W) VALUES (5, 'w5')"); break;
                    case "own insert":
                        c.setAutoCommit(false);
                        s.executeUpdate("INSERT INTO RR (N, W) VALUES (6, 'w6')");
                        break;
                    case "rollback":
                        c.rollback();
                        c.setAutoCommit(true);
                        break;
                    case "other deletes": o.executeUpdate("DELETE FROM RR WHERE N = 5"); break;
                    default: break;
                }
                p.setInt(1, Integer.parseInt(run[1]));
                ResultSet r = p.executeQuery();
                if (left != null) {
                    check(left.isClosed(), "the result left open is closed by the next run");
                    left = null;
                }
                List<String> read = new ArrayList<>();
                switch (run[0]) {
                    case "early": {
                        check(r.next(), "a first row");
                        r.close();
                        ResultSet again = p.executeQuery();
                        while (again.next()) read.add(again.getString(1).trim());
                        again.close();
                        break;
                    }
                    case "absolute":
                        // forward-only: the move is refused, next() reads on
                        checkEq("24000", stateOf(() -> r.absolute(1)), "absolute() of a forward-only result");
                        while (r.next()) read.add(r.getString(1).trim());
                        r.close();
                        break;
                    case "described":
                        checkEq(1, r.getMetaData().getColumnCount(), "columns described");
                        while (r.next()) read.add(r.getString(1).trim());
                        r.close();
                        break;
                    case "open":
                        while (r.next()) read.add(r.getString(1).trim());
                        left = r;
                        break;
                    default:
                        while (r.next()) read.add(r.getString(1).trim());
                        check(!r.next(), "no row after the end");
                        r.close();
                        checkEq("24000", stateOf(() -> r.next()), "next on a closed result set");
                        break;
                }
                checkEq(run[3], String.join(" ", read), run[0] + " run for N <= " + run[1] + " " + run[2]);
            }
            // With closeOnCompletion the statement closes with its result set,
            // whether that was read to its end (its peer kept) or not.
            for (int way = 0; way < 4; way++) {
                Statement owner = way < 2 ? c.prepareStatement("SELECT W FROM RR WHERE N <= 2") : c.createStatement();
                owner.closeOnCompletion();
                ResultSet r = owner instanceof PreparedStatement ? ((PreparedStatement) owner).executeQuery()
                                                                 : owner.executeQuery("SELECT W FROM RR WHERE N <= 2");
                while (way % 2 == 0 && r.next()) {
                    r.getString(1);
                }
                check(!owner.isClosed(), "open while its result is, way " + way);
                r.close();
                check(owner.isClosed(), "closed with its result, way " + way);
            }
            p.setInt(1, 9);
            try (ResultSet r = p.executeQuery()) {
                check(r.next(), "a row before the statement keeps the peer");
            }
            // Read to the end: the statement keeps the peer; closing the
            // statement lets it go, and the connection serves on.
            ResultSet last = p.executeQuery();
            while (last.next()) {
                last.getString(1);
            }
            last.close();
            p.close();
            checkEq("HY010", stateOf(() -> p.executeQuery()), "a closed statement runs no more");
            checkEq(List.of("1 w1", "2 w2", "3 w3", "4 w4"), rows(s, "SELECT N, W FROM RR ORDER BY N"), "rows at the end");
        }
    }

    // A DATE and a TIMESTAMP hold the days of the years 1000 to 9999: a date
    // or timestamp bound outside them is refused (22008) and the cell keeps
    // its value; those at the ends are stored as given. Bound, a year below
    // 100 was stored as 19xx, a year past 9999 as 9999, and the others as
    // NULL, every run reported as a success. Before 14 September 1752 a
    // literal was taken and read back inside the transaction, but read NULL
    // after the commit (a timestamp was stored as blanks), a WHERE found
    // nothing, and setDate refused the date with 22008.
    static void datesOutsideTheCalendar(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE CALENDAR (K INTEGER, DX DATE, TX TIMESTAMP)");
            String[][] dates = {
                // date, answer of setDate and setTimestamp, row read back
                {"0001-01-01", "22008", ""},
                {"0099-03-04", "22008", ""},
                {"0999-12-31", "22008", ""},
                {"1000-01-01", "none", "01.01.1000 1000-01-01 05:06:07"},
                {"1582-10-04", "none", "04.10.1582 1582-10-04 05:06:07"},
                {"1700-02-28", "none", "28.02.1700 1700-02-28 05:06:07"},
                {"1752-09-13", "none", "13.09.1752 1752-09-13 05:06:07"},
                {"1752-09-14", "none", "14.09.1752 1752-09-14 05:06:07"},
                {"9999-12-31", "none", "31.12.9999 9999-12-31 05:06:07"},
                {"+10000-01-01", "22008", ""},
            };
            try (PreparedStatement p = c.prepareStatement("INSERT INTO CALENDAR (K, DX, TX) VALUES (?, ?, ?)")) {
                for (int k = 0; k < dates.length; k++) {
                    java.time.LocalDate date = java.time.LocalDate.parse(dates[k][0]);
                    p.setInt(1, k);
                    p.setNull(2, java.sql.Types.DATE);
                    p.setNull(3, java.sql.Types.TIMESTAMP);
                    checkEq(dates[k][1], stateOf(() -> {
                        p.setDate(2, java.sql.Date.valueOf(date));
                        return null;
                    }), "setDate " + dates[k][0]);
                    checkEq(dates[k][1], stateOf(() -> {
                        p.setTimestamp(3, java.sql.Timestamp.valueOf(date.atTime(5, 6, 7)));
                        return null;
                    }), "setTimestamp " + dates[k][0]);
                    checkEq(1, p.executeUpdate(), "the row of " + dates[k][0]);
                    try (ResultSet r = s.executeQuery("SELECT DX, TX FROM CALENDAR WHERE K = " + k)) {
                        check(r.next(), "the row of " + dates[k][0] + " read");
                        String stored = r.getString(1) + " " + r.getString(2);
                        checkEq(dates[k][2].isEmpty() ? "null null" : dates[k][2], stored, "stored for " + dates[k][0]);
                        if (!dates[k][2].isEmpty()) {
                            checkEq(date.toString(), r.getDate(1).toString(), "getDate of " + dates[k][0]);
                        }
                    }
                }
            }
            // The same days as literals, inside the transaction and after the
            // commit, and found by a condition.
            c.setAutoCommit(false);
            for (int k = 0; k < dates.length; k++) {
                if (dates[k][2].isEmpty()) continue;
                s.executeUpdate("INSERT INTO CALENDAR (K, DX, TX) VALUES (" + (100 + k) + ", {d '" + dates[k][0]
                                + "'}, {ts '" + dates[k][0] + " 05:06:07'})");
            }
            for (String moment : new String[] {"inside the transaction", "after the commit"}) {
                for (int k = 0; k < dates.length; k++) {
                    if (dates[k][2].isEmpty()) continue;
                    String where = " WHERE DX = {d '" + dates[k][0] + "'} AND TX = {ts '" + dates[k][0] + " 05:06:07'}"
                                   + " AND DX = CAST('" + dates[k][0] + "' AS DATE)";
                    checkEq(List.of(k + " " + dates[k][2], (100 + k) + " " + dates[k][2]),
                            rows(s, "SELECT K, DX, TX FROM CALENDAR" + where + " ORDER BY 1"),
                            "literal and bound " + dates[k][0] + " " + moment);
                }
                c.commit();
            }
            c.setAutoCommit(true);
            // A date before the year 1000 is no date, as literal, in CAST and
            // as the result of arithmetic stored.
            checkEq("42W04", stateOf(() -> s.executeQuery("SELECT K FROM CALENDAR WHERE DX = {d '0999-12-31'}")),
                    "literal of the year 999");
            try (ResultSet r = s.executeQuery("SELECT CAST('0999-12-31' AS DATE) FROM CALENDAR "
                                              + "WHERE K = 3")) {
                check(r.next() && r.getDate(1) == null, "CAST of the year 999 gives no date");
            }
            checkEq(1, s.executeUpdate("UPDATE CALENDAR SET DX = TIMESTAMPADD(SQL_TSI_DAY, -1, DX) WHERE K = 3"), "a day before 1000-01-01");
            checkEq(List.of("0"), rows(s, "SELECT COUNT(DX) FROM CALENDAR WHERE K = 3"), "no date before the year 1000");
        }
    }

    // The engine's calendar is the Gregorian one for every year; java.sql.Date
    // and java.sql.Timestamp skip 1582-10-05 to 1582-10-14. Such a day read
    // through them came out ten days later ({d '1582-10-10'} as 1582-10-20, a
    // day after 1582-10-04 as 1582-10-15) and setObject of a LocalDate bound
    // it so: now LocalDate and LocalDateTime carry every day both ways, and
    // getDate and getTimestamp refuse a day their class does not hold (22008).
    static void daysOfOctober1582(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE OCT1582 (K INTEGER, DX DATE, TX TIMESTAMP)");
            java.time.LocalDate first = java.time.LocalDate.of(1582, 9, 25);
            try (PreparedStatement p = c.prepareStatement("INSERT INTO OCT1582 (K, DX, TX) VALUES (?, ?, ?)")) {
                for (int k = 0; k < 30; k++) {
                    java.time.LocalDate day = first.plusDays(k);
                    p.setInt(1, k);
                    p.setObject(2, day);
                    p.setObject(3, day.atTime(5, 6, 7));
                    checkEq(1, p.executeUpdate(), "the row of " + day);
                }
            }
            checkEq(1, s.executeUpdate("INSERT INTO OCT1582 (K, DX, TX) VALUES (100, {d '1582-10-10'}, {ts '1582-10-10 05:06:07'})"),
                    "the literals of 1582-10-10");
            try (ResultSet r = s.executeQuery("SELECT K, DX, TX, TIMESTAMPADD(SQL_TSI_DAY, 1, DX), TIMESTAMPADD(SQL_TSI_DAY, -1, TX) "
                                              + "FROM OCT1582 ORDER BY K")) {
                for (int k = 0; k < 31; k++) {
                    check(r.next(), "row " + k);
                    java.time.LocalDate day = k < 30 ? first.plusDays(k) : java.time.LocalDate.of(1582, 10, 10);
                    String at = "day " + day;
                    checkEq(day, r.getObject(2, java.time.LocalDate.class), at + ": getObject(LocalDate)");
                    checkEq(day.atTime(5, 6, 7), r.getObject(3, java.time.LocalDateTime.class), at + ": getObject(LocalDateTime)");
                    checkEq(day.plusDays(1), r.getObject(4, java.time.LocalDate.class), at + ": the day after");
                    checkEq(day.minusDays(1).atTime(5, 6, 7), r.getObject(5, java.time.LocalDateTime.class), at + ": the day before");
                    checkEq(String.format("%02d.%02d.%04d", day.getDayOfMonth(), day.getMonthValue(), day.getYear()),
                            r.getString(2), at + ": getString");
                    boolean skipped = day.getMonthValue() == 10 && day.getDayOfMonth() >= 5 && day.getDayOfMonth() <= 14;
                    if (skipped) {
                        checkEq("22008", stateOf(() -> r.getDate(2)), at + ": getDate refuses a day java.sql.Date skips");
                        checkEq("22008", stateOf(() -> r.getTimestamp(3)), at + ": getTimestamp refuses it too");
                        checkEq("22008", stateOf(() -> r.getObject(2)), at + ": getObject reads a java.sql.Date");
                        java.util.Calendar utc = java.util.Calendar.getInstance(java.util.TimeZone.getTimeZone("UTC"));
                        checkEq("22008", stateOf(() -> r.getDate(2, utc)), at + ": a GregorianCalendar skips it too");
                        checkEq("22008", stateOf(() -> r.getTimestamp(3, utc)), at + ": getTimestamp with a calendar");
                    } else {
                        checkEq(day, r.getDate(2).toLocalDate(), at + ": getDate");
                        checkEq(day.atTime(5, 6, 7), r.getTimestamp(3).toLocalDateTime(), at + ": getTimestamp");
                    }
                }
            }
            String[][] sums = {
                {"TIMESTAMPADD(SQL_TSI_DAY, 1, {d '1582-10-04'})", "1582-10-05"},
                {"TIMESTAMPADD(SQL_TSI_DAY, 12, {d '1582-09-29'})", "1582-10-11"},
                {"TIMESTAMPADD(SQL_TSI_DAY, 11, {d '1582-10-04'})", "1582-10-15"},
                {"TIMESTAMPADD(SQL_TSI_DAY, -1, {d '1582-10-15'})", "1582-10-14"},
            };
            for (String[] sum : sums) {
                try (ResultSet r = s.executeQuery("SELECT " + sum[0] + " FROM OCT1582 WHERE K = 0")) {
                    check(r.next(), sum[0]);
                    checkEq(java.time.LocalDate.parse(sum[1]), r.getObject(1, java.time.LocalDate.class), sum[0]);
                }
            }
            checkEq(List.of("11"), rows(s, "SELECT COUNT(*) FROM OCT1582 WHERE DX BETWEEN {d '1582-10-04'} AND {d '1582-10-14'} AND K < 100"),
                    "eleven days from 1582-10-04 to 1582-10-14");
            s.executeUpdate("DROP TABLE OCT1582");
        }
    }

    // Every character of the code page in an indexed CHAR column and an
    // unindexed one: each search finds the same rows in both. à, é and ò
    // after a letter were missed by =, ranges and LIKE through the index.
    static void everyCodePageCharacterInAnIndex(Path dir) throws SQLException {
        java.nio.charset.Charset codePage = java.nio.charset.Charset.forName("IBM850");
        List<String> characters = new ArrayList<>();
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            // Every character, the control characters too; the driver takes each.
            for (String table : new String[] {"LATIN_PLAIN", "LATIN_KEYED"}) {
                s.executeUpdate("CREATE TABLE " + table + " (K INTEGER, C CHAR(4)" + (table.endsWith("KEYED") ? " INDEX)" : ")"));
            }
            try (PreparedStatement p = c.prepareStatement("SELECT K FROM LATIN_PLAIN WHERE C = ?")) {
                for (int b = 0x01; b < 0x100; b++) {
                    String ch = new String(new byte[] {(byte) b}, codePage);
                    checkEq("none", stateOf(() -> {
                        p.setString(1, ch);
                        return null;
                    }), "setString of byte " + b + "'s character");
                    characters.add(ch);
                }
            }
            for (String table : new String[] {"LATIN_PLAIN", "LATIN_KEYED"}) {
                try (PreparedStatement p = c.prepareStatement("INSERT INTO " + table + " (K, C) VALUES (?, ?)")) {
                    int k = 0;
                    for (String ch : characters) {
                        for (String text : new String[] {"e" + ch, ch + "z", "e" + ch + "e"}) {
                            p.setInt(1, ++k);
                            p.setString(2, text);
                            p.executeUpdate();
                        }
                    }
                }
            }
            String[] conditions = {"C = ?", "C LIKE ?", "C BETWEEN ? AND ?", "C IN (?, ?)", "C > ? AND C <= ?"};
            for (String ch : characters) {
                String[][] arguments = {{"e" + ch}, {"e" + ch + "%"}, {ch, ch + "z"}, {"e" + ch, ch + "z"}, {"e" + ch, "e" + ch + "e"}};
                for (int i = 0; i < conditions.length; i++) {
                    List<String> plain = keys(c, "LATIN_PLAIN", conditions[i], arguments[i]);
                    checkEq(plain, keys(c, "LATIN_KEYED", conditions[i], arguments[i]),
                            conditions[i] + " with " + String.join(", ", arguments[i]) + " (U+" + Integer.toHexString(ch.charAt(0)) + ")");
                }
                if (ch.equals("\n")) continue;  // no literal spans a line
                String literal = ("e" + ch).replace("\\", "\\\\").replace("'", "\\'");
                checkEq(rows(s, "SELECT K FROM LATIN_PLAIN WHERE C LIKE '" + literal + "%' ORDER BY 1"),
                        rows(s, "SELECT K FROM LATIN_KEYED WHERE C LIKE '" + literal + "%' ORDER BY 1"), "LIKE literal " + literal);
            }
            checkEq(rows(s, "SELECT P.K, Q.K FROM LATIN_PLAIN P, LATIN_PLAIN Q WHERE P.C = Q.C ORDER BY 1, 2"),
                    rows(s, "SELECT P.K, Q.K FROM LATIN_PLAIN P, LATIN_KEYED Q WHERE P.C = Q.C ORDER BY 1, 2"), "a join on the column");
            checkEq(rows(s, "SELECT C, K FROM LATIN_PLAIN ORDER BY 1, 2"), rows(s, "SELECT C, K FROM LATIN_KEYED ORDER BY 1, 2"),
                    "ORDER BY the column");
            s.executeUpdate("DROP TABLE LATIN_PLAIN");
            s.executeUpdate("DROP TABLE LATIN_KEYED");
        }
    }

    // LIKE matches bytes, folding only a-z, whether its pattern is written or
    // bound, with or without a wildcard, over an index or a scan. A written
    // pattern without a wildcard compared by the collation: LIKE 'Müller'
    // found 'MUELLER' and LIKE 'STRASSE' 'Straße', where LIKE ? did not.
    static void likeMatchesBytesInEveryForm(Path dir) throws SQLException {
        String[] texts = {"MUELLER", "M\u00fcller", "Stra\u00dfe", "STRASSE", "mueller", "M\u00dcLLER"};
        String[][] cases = {
            // pattern, the keys of the rows it matches
            {"M\u00fcller", "2"}, {"M\u00dcLLER", "6"}, {"MUELLER", "1,5"}, {"STRASSE", "4"}, {"stra\u00dfe", "3"},
            {"M\u00fc%", "2"}, {"M_LLER", "2,6"}, {"MUELLER%", "1,5"}, {"%SSE", "4"},
        };
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            for (String table : new String[] {"LIKE_PLAIN", "LIKE_KEYED"}) {
                s.executeUpdate("CREATE TABLE " + table + " (K INTEGER, S CHAR(10)" + (table.endsWith("KEYED") ? " INDEX)" : ")"));
                for (int k = 1; k <= texts.length; k++) {
                    s.executeUpdate("INSERT INTO " + table + " (K, S) VALUES (" + k + ", '" + texts[k - 1] + "')");
                }
                for (String[] k : cases) {
                    String at = table + " LIKE '" + k[0] + "'";
                    String where = "SELECT K FROM " + table + " WHERE " + table + ".S ";
                    checkEq(k[1], String.join(",", rows(s, where + "LIKE '" + k[0] + "' ORDER BY 1")), at + " written");
                    try (PreparedStatement p = c.prepareStatement(where + "LIKE ? ORDER BY 1")) {
                        p.setString(1, k[0]);
                        checkEq(k[1], String.join(",", readFirstColumn(p.executeQuery())), at + " bound");
                    }
                    List<String> others = new ArrayList<>();
                    for (int key = 1; key <= texts.length; key++) {
                        if (!Arrays.asList(k[1].split(",")).contains(String.valueOf(key))) others.add(String.valueOf(key));
                    }
                    checkEq(String.join(",", others), String.join(",", rows(s, where + "NOT LIKE '" + k[0] + "' ORDER BY 1")),
                            at + " under NOT");
                }
                // Two constants, folded as the statement is read.
                checkEq(List.of("0"), rows(s, "SELECT COUNT(*) FROM " + table + " WHERE 'M\u00fcller' LIKE 'MUELLER'"),
                        table + ": 'M\u00fcller' LIKE 'MUELLER'");
                s.executeUpdate("DROP TABLE " + table);
            }
        }
    }

    // ASCII is the inverse of CHAR over its codes 0 to 255, written, bound and
    // over a stored text: codes above 127 gave their signed byte (-127 for
    // 129, ü).
    static void asciiInvertsChar(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE ASCII_CODES (K INTEGER, S CHAR(4))");
            String[][] texts = {{"\u00fc", "129"}, {"\u00e9t\u00e9", "130"}, {"\u00df", "225"}, {"\u00ff", "152"}, {"A\u00fc", "65"}};
            for (int k = 1; k <= texts.length; k++) {
                s.executeUpdate("INSERT INTO ASCII_CODES (K, S) VALUES (" + k + ", '" + texts[k - 1][0] + "')");
            }
            List<String> want = new ArrayList<>();
            for (int k = 1; k <= texts.length; k++) want.add(k + " " + texts[k - 1][1]);
            checkEq(want, rows(s, "SELECT K, ASCII(ASCII_CODES.S) FROM ASCII_CODES ORDER BY 1"), "ASCII of stored texts");
            checkEq(List.of("1", "2", "3", "4"), rows(s, "SELECT K FROM ASCII_CODES WHERE ASCII(ASCII_CODES.S) > 127 ORDER BY 1"),
                    "rows WHERE ASCII(S) > 127");
            // Every code in one row, written and bound.
            StringBuilder written = new StringBuilder();
            StringBuilder bound = new StringBuilder();
            List<String> codes = new ArrayList<>();
            for (int code = 1; code < 256; code++) {
                codes.add(String.valueOf(code));
                written.append(code > 1 ? ", " : "").append("ASCII(CHAR(").append(code).append("))");
                bound.append(code > 1 ? ", " : "").append("ASCII(CHAR(?))");
            }
            String codesRow = String.join(" ", codes);
            checkEq(List.of(codesRow), rows(s, "SELECT " + written + " FROM ASCII_CODES WHERE K = 1"),
                    "ASCII(CHAR(n)) written, n from 1 to 255");
            try (PreparedStatement p = c.prepareStatement("SELECT " + bound + " FROM ASCII_CODES WHERE K = 1");
                 PreparedStatement text = c.prepareStatement("SELECT ASCII(?) FROM ASCII_CODES WHERE K = 1")) {
                for (int code = 1; code < 256; code++) {
                    p.setInt(code, code);
                }
                checkEq(List.of(codesRow), rows(p.executeQuery()), "ASCII(CHAR(?)) bound, n from 1 to 255");
                text.setString(1, "\u00fc");
                checkEq(List.of("129"), readFirstColumn(text.executeQuery()), "ASCII(?) of \u00fc");
            }
            s.executeUpdate("DROP TABLE ASCII_CODES");
        }
    }

    // Every byte of code page 850 (as Java's charset defines it) is its own
    // character both ways, the controls below U+0080 and DEL among them: a
    // character written in SQL text, bound with setString or made by CHAR is
    // that byte in the table file, getString reads it back, ASCII gives the
    // byte, and the rows of one byte are one value found by the text read.
    // '\u00f0' was stored as 0xAD, '\u00a1' as 0xD5, '\u0131' refused; the
    // controls were stored as blanks. U+0080-U+009F are outside the code page.
    static void codePageBytesInTheFile(Path dir) throws SQLException {
        java.nio.charset.Charset codePage = java.nio.charset.Charset.forName("IBM850");
        Path file = dir.resolve("code_bytes.dbf");
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE CODE_BYTES (K INTEGER, CODE INTEGER, S CHAR(3))");
            c.setAutoCommit(false);
            try (PreparedStatement bound = c.prepareStatement("INSERT INTO CODE_BYTES (K, CODE, S) VALUES (?, ?, ?)");
                 PreparedStatement made = c.prepareStatement("INSERT INTO CODE_BYTES (K, CODE, S) VALUES (?, ?, 'a' || CHAR(?) || 'z')")) {
                for (int b = 1; b < 256; b++) {
                    String ch = new String(new byte[] {(byte) b}, codePage);
                    if (b != '\n') {  // no literal spans a line
                        String literal = ch.equals("'") || ch.equals("\\") ? "\\" + ch : ch;
                        s.executeUpdate("INSERT INTO CODE_BYTES (K, CODE, S) VALUES (" + 3 * b + ", " + b + ", 'a" + literal + "z')");
                    }
                    bound.setInt(1, 3 * b + 1);
                    bound.setInt(2, b);
                    bound.setString(3, "a" + ch + "z");
                    bound.executeUpdate();
                    made.setInt(1, 3 * b + 2);
                    made.setInt(2, b);
                    made.setInt(3, b);
                    made.executeUpdate();
                }
            }
            c.commit();
            c.setAutoCommit(true);
            List<String> misread = new ArrayList<>();
            try (ResultSet r = s.executeQuery("SELECT K, CODE, S, ASCII(SUBSTRING(S, 2, 1)) FROM CODE_BYTES ORDER BY 1");
                 PreparedStatement lookUp = c.prepareStatement("SELECT COUNT(*) FROM CODE_BYTES WHERE S = ? AND CODE = ?")) {
                while (r.next()) {
                    int b = r.getInt(2);
                    String text = r.getString(3);
                    lookUp.setString(1, text);
                    lookUp.setInt(2, b);
                    String found = readFirstColumn(lookUp.executeQuery()).get(0);
                    if (!("a" + new String(new byte[] {(byte) b}, codePage) + "z").equals(text) || r.getInt(4) != b
                            || !found.equals(b == '\n' ? "2" : "3")) {
                        misread.add("row " + r.getInt(1) + ": " + text + " ASCII " + r.getInt(4) + " found " + found);
                    }
                }
            }
            checkEq(List.of(), misread, "each byte's rows read as its character, by ASCII as the byte, found by the text read");
            checkEq(List.of(), rows(s, "SELECT CODE FROM CODE_BYTES GROUP BY CODE HAVING COUNT(DISTINCT S) <> 1"),
                    "the rows of one byte are one value");
            String[][] refused = {{"a\u0080"}, {"\u0085"}, {"b\u009f"}, {"\u20ac"}};
            try (PreparedStatement p = c.prepareStatement("INSERT INTO CODE_BYTES (K, CODE, S) VALUES (0, 0, ?)")) {
                for (String[] text : refused) {
                    String u = "U+" + Integer.toHexString(text[0].charAt(text[0].length() - 1));
                    String viaText = failure(() -> s.executeUpdate("INSERT INTO CODE_BYTES (K, CODE, S) VALUES (0, 0, '" + text[0] + "')"));
                    check(viaText.startsWith("816 22021 character not in code page 850"), u + " in SQL text: " + viaText);
                    String viaBind = failure(() -> {
                        p.setString(1, text[0]);
                        return null;
                    });
                    check(viaBind.startsWith("816 22021 character not in code page 850"), u + " bound: " + viaBind);
                }
            }
        }
        List<String> stored = new ArrayList<>();
        for (byte[][] record : recordsOf(file)) {
            int b = Integer.parseInt(new String(record[1], java.nio.charset.StandardCharsets.ISO_8859_1).trim());
            if (!Arrays.equals(new byte[] {'a', (byte) b, 'z'}, record[2])) {
                stored.add("byte " + b + " stored as " + Arrays.toString(record[2]));
            }
        }
        checkEq(List.of(), stored, "the bytes in the table file");
        checkEq(3 * 255 - 1, recordsOf(file).size(), "records in the table file");
    }

    static List<String> keys(Connection c, String table, String condition, String[] arguments) throws SQLException {
        List<String> out = new ArrayList<>();
        try (PreparedStatement p = c.prepareStatement("SELECT K FROM " + table + " WHERE " + condition + " ORDER BY 1")) {
            for (int i = 0; i < arguments.length; i++) p.setString(i + 1, arguments[i]);
            try (ResultSet r = p.executeQuery()) {
                while (r.next()) out.add(r.getString(1));
            }
        }
        return out;
    }


    // A text of 256 MiB or more is more than a value may hold: setString
    // refuses it with 814 (54000). It was dropped without a word, and the run
    // then failed with -188 "missing placeholder value".
    static void textsTooLargeToBind(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE BULKY (K INTEGER, M TEXT)");
            try (PreparedStatement p = c.prepareStatement("INSERT INTO BULKY (K, M) VALUES (1, ?)")) {
                String refused = failure(() -> {
                    p.setString(1, "x".repeat(1 << 28));
                    return null;
                });
                check(refused.startsWith("814 54000 Result too large"), "setString of 256 MiB: " + refused);
                p.setString(1, "small");
                checkEq(1, p.executeUpdate(), "a text after the refused one");
            }
            checkEq(List.of("1 small"), rows(s, "SELECT K, M FROM BULKY"), "the row stored");
        }
    }

    // A double or float bound by setDouble, setFloat or setObject holds what
    // the literal of its value holds: Math.PI read back 3.141593, 1e-10 and
    // setFloat(1e-7f) 0.0, 1e20 and beyond were refused with 811 though the
    // literal 1.5E300 is taken. NaN and the infinities, which no column holds
    // and arithmetic cannot take (SUM gave NULL, F * 2 failed with 813), are
    // refused at the setter with 22003.
    static void boundDoublesAsTheirLiterals(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE REALS (K INTEGER, F FLOAT INDEX, N NUMERIC(15,2))");
            Object[][] cases = {
                // bound value, the literal of the same value
                {Math.PI, "3.141592653589793"},
                {1e-10, "0.0000000001"},
                {2.5e-300, "2.5E-300"},
                {-2.5e-300, "-2.5E-300"},
                {-1e20, "-1.0E20"},
                {1e20, "1.0E20"},
                {1.5e300, "1.5E300"},
                {2.0, "2.0"},
                {0.1 + 0.2, "0.30000000000000004"},
                {1e-7f, "0.0000001"},
                {0.1f, "0.1"},
                {Double.valueOf(Math.E), "2.718281828459045"},
            };
            c.setAutoCommit(false);
            for (int k = 0; k < cases.length; k++) {
                Object value = cases[k][0];
                s.executeUpdate("INSERT INTO REALS (K, F) VALUES (" + (100 + k) + ", " + cases[k][1] + ")");
                try (PreparedStatement p = c.prepareStatement("INSERT INTO REALS (K, F) VALUES (?, ?)")) {
                    p.setInt(1, k);
                    if (value instanceof Float) {
                        p.setFloat(2, (Float) value);
                    } else if (k % 2 == 0) {
                        p.setDouble(2, (Double) value);
                    } else {
                        p.setObject(2, value);
                    }
                    checkEq(1, p.executeUpdate(), "the row of " + value);
                }
            }
            for (String moment : new String[] {"inside the transaction", "after the commit"}) {
                try (ResultSet r = s.executeQuery("SELECT P.F, L.F, P.F * 2, L.F * 2, P.K FROM REALS P, REALS L "
                                                  + "WHERE L.K = P.K + 100 ORDER BY 5")) {
                    for (Object[] each : cases) {
                        check(r.next(), "a row for " + each[0] + " " + moment);
                        String what = each[0] + " " + moment;
                        checkEq(r.getString(2), r.getString(1), "bound " + what + " reads as its literal");
                        checkEq(r.getString(4), r.getString(3), "twice the bound " + what);
                        double expected = each[0] instanceof Float ? Double.parseDouble(each[1].toString())
                                                                   : (Double) each[0];
                        checkEq(expected, r.getDouble(1), "getDouble of the bound " + what);
                    }
                    check(!r.next(), "one row for each value " + moment);
                }
                try (ResultSet r = s.executeQuery("SELECT SUM(F), COUNT(F) FROM REALS WHERE K < 100 UNION ALL "
                                                  + "SELECT SUM(F), COUNT(F) FROM REALS WHERE K >= 100")) {
                    check(r.next(), "sum of the bound values");
                    String bound = r.getString(1) + " " + r.getString(2);
                    check(r.next(), "sum of the literals");
                    checkEq(r.getString(1) + " " + r.getString(2), bound, "sums " + moment);
                }
                c.commit();
            }
            // Found through the index by the value bound again.
            try (PreparedStatement p = c.prepareStatement("SELECT K FROM REALS WHERE F = ? ORDER BY K")) {
                for (int k = 0; k < cases.length; k++) {
                    if (cases[k][0] instanceof Float) continue;
                    p.setDouble(1, (Double) cases[k][0]);
                    try (ResultSet r = p.executeQuery()) {
                        check(r.next() && r.getInt(1) == k && r.next() && r.getInt(1) == 100 + k && !r.next(),
                              "WHERE F = ? of " + cases[k][0] + " finds the bound and the literal row");
                    }
                }
            }
            // Into a NUMERIC column a double goes as the decimals of its
            // literal where they fit, and refused (811) as the literal is where
            // its whole digits do not; where only its decimals do not fit (a
            // computed double in a money column), it is rounded to the decimals
            // the field holds, while the literal of those digits is refused.
            c.setAutoCommit(true);
            Object[][] decimals = {{12.25, "12.25", null}, {1e-10, "0.0000000001", null},
                                   {1e20, "100000000000000000000", null},
                                   {Math.PI, "3.141592653589793", "3.14159265358979"},
                                   {0.1 + 0.2, "0.30000000000000004", "0.30"},
                                   {-2.0 / 3, "-0.6666666666666666", "-0.6666666666667"}};
            for (int k = 0; k < decimals.length; k++) {
                final int key = 200 + k;
                String literal = failure(() -> s.executeUpdate("INSERT INTO REALS (K, N) VALUES (" + (key + 100) + ", "
                                                               + decimals[key - 200][1] + ")"));
                String bound;
                try (PreparedStatement p = c.prepareStatement("INSERT INTO REALS (K, N) VALUES (?, ?)")) {
                    p.setInt(1, key);
                    p.setDouble(2, (Double) decimals[k][0]);
                    bound = failure(() -> p.executeUpdate());
                }
                if (decimals[k][2] != null) {
                    checkEq("811", literal.split(" ")[0], "NUMERIC(15,2) given the literal " + decimals[k][1]);
                    checkEq("none:", bound.split(" ")[0], "NUMERIC(15,2) given the double " + decimals[k][1]);
                    try (ResultSet r = s.executeQuery("SELECT N FROM REALS WHERE K = " + key)) {
                        check(r.next(), "the row of the double " + decimals[k][1]);
                        checkEq(decimals[k][2], r.getString(1), "NUMERIC(15,2) holds the double " + decimals[k][1]);
                    }
                    continue;
                }
                checkEq(literal.split(" ")[0], bound.split(" ")[0], "NUMERIC(15,2) given " + decimals[k][1]);
                try (ResultSet r = s.executeQuery("SELECT P.N, L.N FROM REALS P, REALS L WHERE P.K = " + key
                                                  + " AND L.K = " + (key + 100))) {
                    if (r.next()) checkEq(r.getString(2), r.getString(1), "NUMERIC(15,2) holds " + decimals[k][1]);
                }
            }
            c.setAutoCommit(false);
            Object[] noNumbers = {Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Float.NaN,
                                  Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY};
            for (Object value : noNumbers) {
                for (int setter = 0; setter < 2; setter++) {
                    try (PreparedStatement p = c.prepareStatement("INSERT INTO REALS (K, F) VALUES (900, ?)")) {
                        final boolean byObject = setter == 1;
                        checkEq("22003", stateOf(() -> {
                            if (byObject) {
                                p.setObject(1, value);
                            } else if (value instanceof Float) {
                                p.setFloat(1, (Float) value);
                            } else {
                                p.setDouble(1, (Double) value);
                            }
                            return null;
                        }), (byObject ? "setObject " : "setDouble/setFloat ") + value);
                    }
                }
            }
            c.commit();
            try (ResultSet r = s.executeQuery("SELECT COUNT(*) FROM REALS WHERE K = 900")) {
                check(r.next() && r.getInt(1) == 0, "no row of a refused value");
            }
            c.setAutoCommit(true);
        }
    }

    // getLong answers a FLOAT truncated and a NUMERIC rounded half away from
    // zero, and refuses (22003) a value whose whole number lies beyond 64
    // bits; the narrower getters refuse what lies beyond theirs. getLong
    // answered a FLOAT beyond 32 bits as -2147483648 and a NUMERIC beyond 64
    // bits as the 64-bit limit, and getInt a FLOAT beyond 32 bits as
    // -2147483648, all without an error.
    static void wholeNumbersOutOfRange(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE WHOLES (K INTEGER)");
            s.executeUpdate("INSERT INTO WHOLES (K) VALUES (1)");
            Object[][] cases = {
                // bound value, getLong, getInt
                {2.7, "2", "2"},
                {-2147483648.0, "-2147483648", "-2147483648"},
                {3e9, "3000000000", "22003"},
                {-9.2e18, "-9200000000000000000", "22003"},
                {9.3e18, "22003", "22003"},
                {1e300, "22003", "22003"},
                {new BigDecimal("2.5"), "3", "3"},
                {new BigDecimal("9223372036854775807.4"), "9223372036854775807", "22003"},
                {new BigDecimal("9223372036854775807.5"), "22003", "22003"},
                {new BigDecimal("-9223372036854775808.4"), "-9223372036854775808", "22003"},
                {new BigDecimal("-9223372036854775808.5"), "22003", "22003"},
                {new BigDecimal("1e20"), "22003", "22003"},
            };
            try (PreparedStatement p = c.prepareStatement("SELECT ? FROM WHOLES")) {
                for (Object[] each : cases) {
                    if (each[0] instanceof Double) {
                        p.setDouble(1, (Double) each[0]);
                    } else {
                        p.setBigDecimal(1, (BigDecimal) each[0]);
                    }
                    String[] getters = {"getLong", "getInt"};
                    for (int g = 0; g < getters.length; g++) {
                        final int getter = g;
                        String answer = failure(() -> {
                            try (ResultSet r = p.executeQuery()) {
                                r.next();
                                return getter == 0 ? r.getLong(1) : r.getInt(1);
                            }
                        });
                        String expected = (String) each[1 + g];
                        check(answer.equals("none: " + expected) || (expected.equals("22003") && answer.contains(" 22003 ")),
                              getters[g] + " of " + each[0] + ": expected " + expected + ", got " + answer);
                    }
                }
            }
        }
    }

    // An INTEGER or SMALLINT column holds a fraction as written (2.5, -3.5):
    // getObject answers it as a BigDecimal (it answered the Integers 3 and
    // -4), a whole number as an Integer or, beyond 32 bits, a Long; the
    // narrowing getters round half away from zero.
    static void fractionsInIntegerColumns(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE FRACTIONS (K INTEGER, I INTEGER, S SMALLINT)");
            s.executeUpdate("INSERT INTO FRACTIONS (K, I, S) VALUES (1, 2.5, 0 - 3.5)");
            s.executeUpdate("INSERT INTO FRACTIONS (K, I, S) VALUES (2, 3000000000, 7.0)");
            Object[][] rows = {
                // getObject of I and S, getString, getInt and getShort of S
                {new BigDecimal("2.5"), new BigDecimal("-3.5"), "-3.5", -4, (short) -4},
                {3000000000L, 7, "7", 7, (short) 7},
            };
            try (ResultSet r = s.executeQuery("SELECT K, I, S FROM FRACTIONS ORDER BY K")) {
                for (Object[] row : rows) {
                    check(r.next(), "a row for " + row[0]);
                    checkEq(row[0], r.getObject(2), "getObject of I");
                    checkEq(row[1], r.getObject(3), "getObject of S");
                    checkEq(row[2], r.getString(3), "getString of S");
                    checkEq(row[3], r.getInt(3), "getInt of S");
                    checkEq(row[4], r.getShort(3), "getShort of S");
                }
            }
            s.executeUpdate("DROP TABLE FRACTIONS");
        }
    }

    // The number getters of a text value (a CHAR column, a memo, which keeps
    // its blanks, and a parameter read back) read it as the decimal number it
    // spells: its whole part toward zero, refused with 22003 beyond the
    // getter's range, getDouble the nearest double, and a text that is no
    // number refused with 22018 as getBigDecimal refuses it; getBoolean is
    // true for a number other than zero and refuses a text that is neither
    // a number nor "true" or "false" with 22018 (it answered false). getLong and
    // getInt answered every text beyond 32 bits as the 32-bit limit, a text
    // with an exponent or other letters as its leading integer ('1e3' as 1,
    // '12abc' as 12, 'abc' as 0) and getDouble every text as 0.0, all
    // without an error.
    static void numbersInTexts(Path dir) throws SQLException {
        Object[][] cases = {
            // text, getLong, getInt, getShort, getDouble, getBigDecimal, getBoolean
            {"99999999999", "99999999999", "22003", "22003", "9.9999999999E10", "99999999999", "true"},
            {"-99999999999", "-99999999999", "22003", "22003", "-9.9999999999E10", "-99999999999", "true"},
            {"2147483648", "2147483648", "22003", "22003", "2.147483648E9", "2147483648", "true"},
            {"-2147483648", "-2147483648", "-2147483648", "22003", "-2.147483648E9", "-2147483648", "true"},
            {"9223372036854775807", "9223372036854775807", "22003", "22003", "9.223372036854776E18",
                "9223372036854775807", "true"},
            {"9223372036854775808", "22003", "22003", "22003", "9.223372036854776E18", "9223372036854775808", "true"},
            {"-9223372036854775808", "-9223372036854775808", "22003", "22003", "-9.223372036854776E18",
                "-9223372036854775808", "true"},
            {"-9223372036854775809", "22003", "22003", "22003", "-9.223372036854776E18", "-9223372036854775809", "true"},
            {"123456789012345678901234567890", "22003", "22003", "22003", "1.2345678901234568E29",
                "123456789012345678901234567890", "true"},
            {"00000000000000000000000042", "42", "42", "42", "42.0", "42", "true"},
            {"+42", "42", "42", "42", "42.0", "42", "true"},
            {"-32769", "-32769", "-32769", "22003", "-32769.0", "-32769", "true"},
            {"12.7", "12", "12", "12", "12.7", "12.7", "true"},
            {"-12.7", "-12", "-12", "-12", "-12.7", "-12.7", "true"},
            {".5", "0", "0", "0", "0.5", "0.5", "true"},
            {"5.", "5", "5", "5", "5.0", "5", "true"},
            {"1e3", "1000", "1000", "1000", "1000.0", "1E+3", "true"},
            {"-1.5E+2", "-150", "-150", "-150", "-150.0", "-1.5E+2", "true"},
            {"25e-1", "2", "2", "2", "2.5", "2.5", "true"},
            {"9.3e18", "22003", "22003", "22003", "9.3E18", "9.3E+18", "true"},
            {"1e400", "22003", "22003", "22003", "22003", "1E+400", "true"},
            {"1e-400", "0", "0", "0", "0.0", "1E-400", "true"},
            {"0e999999999", "0", "0", "0", "0.0", "0E+999999999", "false"},
            {"1e999999999999", "22003", "22003", "22003", "22003", "22018", "true"},
            {"abc", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"12abc", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"1,5", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"1 2", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"--5", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"0x10", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"1e", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"-", "22018", "22018", "22018", "22018", "22018", "22018"},
            {".", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"NaN", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"Infinity", "22018", "22018", "22018", "22018", "22018", "22018"},
            {"2d", "22018", "22018", "22018", "22018", "22018", "22018"},
        };
        String[] getters = {"getLong", "getInt", "getShort", "getDouble", "getBigDecimal", "getBoolean"};
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE NUMTEXTS (K INTEGER, CT CHAR(40), MT CHAR(300))");
            try (PreparedStatement p = c.prepareStatement("INSERT INTO NUMTEXTS (K, CT, MT) VALUES (?, ?, ?)")) {
                for (int k = 0; k < cases.length; k++) {
                    p.setInt(1, k);
                    p.setString(2, (String) cases[k][0]);
                    p.setString(3, " " + cases[k][0] + " ");
                    p.executeUpdate();
                }
            }
            for (String column : new String[] {"CT", "MT"}) {
                try (ResultSet r = s.executeQuery("SELECT K, " + column + " FROM NUMTEXTS ORDER BY K")) {
                    while (r.next()) {
                        Object[] each = cases[r.getInt(1)];
                        for (String getter : getters) {
                            String answer = failure(() -> numberOf(r, getter, 2));
                            String expected = (String) each[1 + Arrays.asList(getters).indexOf(getter)];
                            check(answer.equals("none: " + expected) || answer.contains(" " + expected + " "),
                                  getter + " of " + column + " '" + each[0] + "': expected " + expected + ", got "
                                  + answer);
                        }
                    }
                }
            }
            // A blank memo is a text that is no number; an empty text reads as NULL.
            s.executeUpdate("INSERT INTO NUMTEXTS (K, CT, MT) VALUES (-1, '', '  ')");
            try (ResultSet r = s.executeQuery("SELECT CT, MT FROM NUMTEXTS WHERE K = -1")) {
                check(r.next(), "the row of blanks");
                checkEq(0L, r.getLong(1), "getLong of an empty text");
                check(r.wasNull(), "an empty text reads as NULL");
                checkEq(0.0, r.getDouble(1), "getDouble of an empty text");
                check(r.wasNull(), "an empty text reads as NULL for getDouble");
                checkEq("22018", stateOf(() -> r.getLong(2)), "getLong of a blank memo");
                checkEq("22018", stateOf(() -> r.getDouble(2)), "getDouble of a blank memo");
                checkEq("22018", stateOf(() -> r.getBigDecimal(2)), "getBigDecimal of a blank memo");
                checkEq("22018", stateOf(() -> r.getBoolean(2)), "getBoolean of a blank memo");
            }
            // A parameter's column has no type of its own: getLong reads the
            // text's leading integer, in 64 bits.
            try (PreparedStatement p = c.prepareStatement("SELECT ? FROM NUMTEXTS WHERE K = 0")) {
                String[][] bound = {
                    {"99999999999", "99999999999", "22003"},
                    {"-9223372036854775808", "-9223372036854775808", "22003"},
                    {"9223372036854775808", "22003", "22003"},
                    {"42", "42", "42"},
                };
                for (String[] b : bound) {
                    p.setString(1, b[0]);
                    try (ResultSet r = p.executeQuery()) {
                        check(r.next(), "a row for " + b[0]);
                        for (int g = 0; g < 2; g++) {
                            String getter = getters[g];
                            String answer = failure(() -> numberOf(r, getter, 1));
                            check(answer.equals("none: " + b[1 + g]) || answer.contains(" " + b[1 + g] + " "),
                                  getter + " of the parameter '" + b[0] + "': expected " + b[1 + g] + ", got "
                                  + answer);
                        }
                    }
                }
            }
            s.executeUpdate("DROP TABLE NUMTEXTS");
        }
    }

    // A BIT reads as true and 1 or false and 0 through every getter, NULL as
    // false and 0 with wasNull. getBoolean and getObject answered false and
    // getDouble and getFloat 0.0 for a TRUE.
    static void bits(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE BITS (K INTEGER, FLAG BIT)");
            try (PreparedStatement p = c.prepareStatement("INSERT INTO BITS (K, FLAG) VALUES (?, ?)")) {
                Object[] flags = {true, false, null};
                for (int k = 0; k < flags.length; k++) {
                    p.setInt(1, k);
                    p.setObject(2, flags[k], java.sql.Types.BIT);
                    p.executeUpdate();
                }
            }
            String[] expected = {
                // getBoolean getObject getLong getInt getDouble getFloat getString wasNull
                "true true 1 1 1.0 1.0 1 false",
                "false false 0 0 0.0 0.0 0 false",
                "false null 0 0 0.0 0.0 null true",
            };
            try (ResultSet r = s.executeQuery("SELECT FLAG, K FROM BITS ORDER BY K")) {
                for (int k = 0; r.next(); k++) {
                    String answers = r.getBoolean(1) + " " + r.getObject(1) + " " + r.getLong(1) + " " + r.getInt(1)
                        + " " + r.getDouble(1) + " " + r.getFloat(1) + " " + r.getString(1) + " " + r.wasNull();
                    checkEq(expected[k], answers, "the getters of BIT row " + k);
                }
            }
            s.executeUpdate("DROP TABLE BITS");
        }
    }

    // With a driver in the process NUMERIC arithmetic keeps six decimals,
    // and a NUMERIC reads through getDouble with every decimal it has. Both
    // went by three: a NUMERIC(13,6) of 1.234567 read back through getDouble
    // as 1.235, N + 0 as 1.235 and 0.5 + 0.0625 as 0.563.
    static void numericDecimals(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE SIXES (K INTEGER, N NUMERIC(13,6))");
            s.executeUpdate("INSERT INTO SIXES (K, N) VALUES (1, 1.234567)");
            String[][] cases = {
                // select item, getString, getDouble
                {"N", "1.234567", "1.234567"},
                {"N + 0", "1.234567", "1.234567"},
                {"N * 2", "2.469134", "2.469134"},
                {"N / 3", "0.411522", "0.411522"},
                {"0.5 + 0.0625", "0.562500", "0.5625"},
                {"N - 0.000001", "1.234566", "1.234566"},
            };
            for (String[] each : cases) {
                try (ResultSet r = s.executeQuery("SELECT " + each[0] + ", K FROM SIXES")) {
                    check(r.next(), "a row for " + each[0]);
                    checkEq(each[1], r.getString(1), "getString of " + each[0]);
                    checkEq(Double.valueOf(each[2]), r.getDouble(1), "getDouble of " + each[0]);
                }
            }
            try (ResultSet r = s.executeQuery("SELECT K FROM SIXES WHERE N + 0 = 1.234567")) {
                check(r.next(), "a sum compares with all its decimals");
            }
            // A value with more decimals than arithmetic keeps reads through
            // getDouble as through getBigDecimal: getDouble rounded it to six
            // (0.12345678 as 0.123457, -0.00000001 as 0.0).
            s.executeUpdate("CREATE TABLE EIGHTS (K INTEGER, N NUMERIC(11,8))");
            String[] eights = {"0.12345678", "-0.00000001", "123.12345678"};
            for (int k = 0; k < eights.length; k++) {
                s.executeUpdate("INSERT INTO EIGHTS (K, N) VALUES (" + k + ", " + eights[k] + ")");
            }
            try (ResultSet r = s.executeQuery("SELECT N, K FROM EIGHTS ORDER BY K")) {
                for (int k = 0; r.next(); k++) {
                    checkEq(new BigDecimal(eights[k]), r.getBigDecimal(1), "getBigDecimal of " + eights[k]);
                    checkEq(Double.valueOf(eights[k]), r.getDouble(1), "getDouble of " + eights[k]);
                    checkEq(Float.valueOf(eights[k]), r.getFloat(1), "getFloat of " + eights[k]);
                }
            }
            s.executeUpdate("DROP TABLE EIGHTS");
            s.executeUpdate("DROP TABLE SIXES");
        }
    }

    // A run that waits for a table another connection's transaction holds
    // ends when it is cancelled (HY008), and the holder's transaction goes
    // on. cancel() returned and the run waited on until that transaction
    // ended, for good when the holder's thread was the one waiting for it.
    static void cancelWhileWaitingForATable(Path dir) throws Exception {
        String[] blocked = {
            "INSERT INTO HELD (N) VALUES (2)", "UPDATE HELD SET N = 3", "SELECT N FROM HELD", "DROP TABLE HELD",
        };
        ExecutorService pool = Executors.newSingleThreadExecutor();
        try (Connection holder = DriverManager.getConnection(url(dir)); Statement hs = holder.createStatement();
             Connection waiter = DriverManager.getConnection(url(dir)); Statement ws = waiter.createStatement()) {
            hs.executeUpdate("CREATE TABLE HELD (N INTEGER)");
            holder.setAutoCommit(false);
            hs.executeUpdate("INSERT INTO HELD (N) VALUES (1)");
            for (String sql : blocked) {
                Future<String> run = pool.submit(() -> stateOf(() -> ws.execute(sql)));
                // Cancelled again and again: a cancel before the run has
                // begun is forgotten when it begins. The bound only keeps a
                // run that never ends from holding up the other tests.
                String state = null;
                for (int tries = 0; state == null && tries < 3000; tries++) {
                    ws.cancel();
                    try {
                        state = run.get(20, java.util.concurrent.TimeUnit.MILLISECONDS);
                    } catch (java.util.concurrent.TimeoutException e) {
                        // still waiting
                    }
                }
                if (state == null) {
                    check(false, sql + ": a cancel ends the wait for the held table");
                    holder.rollback();
                    run.get();
                    return;
                }
                checkEq("HY008", state, "a cancelled wait for the held table: " + sql);
            }
            holder.commit();
            checkEq(Arrays.asList("1"), readFirstColumn(ws.executeQuery("SELECT N FROM HELD")),
                    "the holder's transaction went on, the cancelled runs changed nothing");
            checkEq(0, ws.executeUpdate("DROP TABLE HELD"), "the waiting connection serves on");
        } finally {
            pool.shutdown();
        }
    }

    // The long forms of the row limit, the update counts and the runs answer
    // as the int forms do. They were the interface's own: getLargeMaxRows
    // answered 0 (no limit) whatever the limit was, and the others threw
    // UnsupportedOperationException, which is no SQLException.
    static void largeCounts(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE LARGE (N INTEGER)");
            checkEq(1L, s.executeLargeUpdate("INSERT INTO LARGE (N) VALUES (1)"), "executeLargeUpdate");
            checkEq(1L, s.getLargeUpdateCount(), "getLargeUpdateCount");
            checkEq(1L, s.executeLargeUpdate("INSERT INTO LARGE (N) VALUES (2)", Statement.NO_GENERATED_KEYS),
                    "executeLargeUpdate without generated keys");
            checkEq("0A000", stateOf(() -> s.executeLargeUpdate("INSERT INTO LARGE (N) VALUES (3)",
                                                                 Statement.RETURN_GENERATED_KEYS)),
                    "executeLargeUpdate asking for generated keys");
            s.addBatch("INSERT INTO LARGE (N) VALUES (3)");
            s.addBatch("UPDATE LARGE SET N = N WHERE N < 3");
            checkEq("[1, 2]", Arrays.toString(s.executeLargeBatch()), "executeLargeBatch");
            s.setMaxRows(2);
            checkEq(2L, s.getLargeMaxRows(), "getLargeMaxRows after setMaxRows");
            s.setLargeMaxRows(1);
            checkEq(1, s.getMaxRows(), "getMaxRows after setLargeMaxRows");
            checkEq(1, readFirstColumn(s.executeQuery("SELECT N FROM LARGE")).size(), "rows under setLargeMaxRows(1)");
            s.setLargeMaxRows(Long.MAX_VALUE);
            checkEq(3, readFirstColumn(s.executeQuery("SELECT N FROM LARGE")).size(), "rows under the largest limit");
            checkEq("HY024", stateOf(() -> { s.setLargeMaxRows(-1); return null; }), "a negative limit");
            try (PreparedStatement p = c.prepareStatement("DELETE FROM LARGE WHERE N >= ?")) {
                p.setInt(1, 2);
                checkEq(2L, p.executeLargeUpdate(), "PreparedStatement.executeLargeUpdate");
                checkEq(2L, p.getLargeUpdateCount(), "PreparedStatement.getLargeUpdateCount");
            }
            s.executeUpdate("DROP TABLE LARGE");
        }
    }

    // getMoreResults keeps the current result set open when asked to
    // (KEEP_CURRENT_RESULT), closes it for the other two answers, and
    // refuses any other value (HY024). It closed the result set whatever it
    // was asked, and took any value.
    static void moreResults(Path dir) throws SQLException {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE MORE (N INTEGER)");
            s.executeUpdate("INSERT INTO MORE (N) VALUES (1)");
            Object[][] cases = {
                {Statement.KEEP_CURRENT_RESULT, false}, {Statement.CLOSE_CURRENT_RESULT, true},
                {Statement.CLOSE_ALL_RESULTS, true},
            };
            for (Object[] each : cases) {
                int current = (Integer) each[0];
                check(s.execute("SELECT N FROM MORE"), "a query");
                ResultSet r = s.getResultSet();
                checkEq(false, s.getMoreResults(current), "no more results after a query, " + current);
                checkEq(-1, s.getUpdateCount(), "no update count after the last result, " + current);
                checkEq(each[1], r.isClosed(), "the result set closed by getMoreResults(" + current + ")");
                if (!r.isClosed()) {
                    checkEq(Arrays.asList("1"), readFirstColumn(r), "the kept result set reads on");
                }
            }
            checkEq("HY024", stateOf(() -> s.getMoreResults(99)), "getMoreResults(99)");
            // A kept result set reads the rows of its own run, and closes with
            // the next run: the statement's next rows are never read through it.
            s.executeUpdate("INSERT INTO MORE (N) VALUES (2)");
            check(s.execute("SELECT N FROM MORE ORDER BY N"), "a query to keep");
            ResultSet kept = s.getResultSet();
            check(kept.next(), "the kept result's first row");
            s.getMoreResults(Statement.KEEP_CURRENT_RESULT);
            checkEq(null, s.getResultSet(), "a kept result set is no longer the statement's current result");
            checkEq(Arrays.asList("20", "10"), readFirstColumn(s.executeQuery("SELECT N * 10 FROM MORE ORDER BY 1 DESC")),
                    "the next run");
            check(kept.isClosed(), "the next run closed the kept result set");
            checkEq("24000", stateOf(kept::next), "a kept result set after the next run");
            s.executeUpdate("DROP TABLE MORE");
        }
    }

    // executeQuery of a statement that is no query (a change, a table
    // definition, a transaction statement), through Statement and
    // PreparedStatement, with auto-commit on and off, is refused with 07005
    // before anything of it runs: the rows and tables stay, and an open
    // transaction neither commits nor rolls back (its rows read on, a
    // rollback takes them back, a commit keeps them). Such a statement ran,
    // committed under auto-commit (DROP TABLE dropped the table), and only
    // then was reported as giving no result set. A comment or blanks ahead
    // of the statement hide nothing, and queries, executeUpdate and execute
    // answer as before.
    static void queriesOfNoQuery(Path dir) throws SQLException {
        String[] noQueries = {
            "DROP TABLE NOQ", "INSERT INTO NOQ (N) VALUES (5)", "UPDATE NOQ SET N = 9", "DELETE FROM NOQ",
            "CREATE TABLE NOQ2 (N INTEGER)", "CREATE VIEW NOQV (N) AS (SELECT N FROM NOQ)",
            "/* (SELECT N FROM NOQ) */ DELETE FROM NOQ", "  \n\tdelete from NOQ", "BEGIN TRANSACTION", "COMMIT",
            "ROLLBACK",
        };
        String[] queries = {"SELECT N FROM NOQ ORDER BY N", "/* DELETE FROM NOQ */ (SELECT N FROM NOQ)"};
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE NOQ (N INTEGER)");
            s.executeUpdate("INSERT INTO NOQ (N) VALUES (1)");
            for (boolean autoCommit : new boolean[] {true, false}) {
                c.setAutoCommit(autoCommit);
                for (String sql : noQueries) {
                    for (boolean prepared : new boolean[] {false, true}) {
                        String what = (prepared ? "PreparedStatement" : "Statement") + ".executeQuery of " + sql
                                      + (autoCommit ? ", auto-commit" : ", in a transaction");
                        List<String> before = autoCommit ? Arrays.asList("1") : Arrays.asList("1", "2");
                        if (!autoCommit) s.executeUpdate("INSERT INTO NOQ (N) VALUES (2)");
                        String answer = failure(() -> {
                            if (!prepared) return s.executeQuery(sql);
                            try (PreparedStatement p = c.prepareStatement(sql)) {
                                return p.executeQuery();
                            }
                        });
                        checkEq("823 07005 the statement is no query [823]", answer, what);
                        checkEq(autoCommit, c.getAutoCommit(), "auto-commit after " + what);
                        checkEq(before, readFirstColumn(s.executeQuery(queries[0])), "the rows after " + what);
                        if (!autoCommit) {
                            c.rollback();
                            checkEq(Arrays.asList("1"), readFirstColumn(s.executeQuery(queries[0])),
                                    "the rows after a rollback following " + what);
                        }
                        for (String made : new String[] {"NOQ2", "NOQV"}) {
                            checkEq("42W33", stateOf(() -> s.executeQuery("SELECT N FROM " + made)),
                                    made + " not made by " + what);
                        }
                    }
                }
                for (String sql : queries) {
                    checkEq(Arrays.asList("1"), readFirstColumn(s.executeQuery(sql)),
                            "Statement.executeQuery of " + sql);
                    try (PreparedStatement p = c.prepareStatement(sql)) {
                        checkEq(Arrays.asList("1"), readFirstColumn(p.executeQuery()),
                                "PreparedStatement.executeQuery of " + sql);
                    }
                }
            }
            // The transaction a refusal left open commits what it holds.
            s.executeUpdate("INSERT INTO NOQ (N) VALUES (2)");
            checkEq("07005", stateOf(() -> s.executeQuery("DELETE FROM NOQ")), "a refusal inside the transaction");
            c.commit();
            c.setAutoCommit(true);
            checkEq(Arrays.asList("1", "2"), readFirstColumn(s.executeQuery(queries[0])),
                    "the rows committed after a refusal");
            // The refused prepared statement runs as a change, as before.
            try (PreparedStatement p = c.prepareStatement("INSERT INTO NOQ (N) VALUES (?)")) {
                p.setInt(1, 3);
                checkEq("07005", stateOf(p::executeQuery), "a bound INSERT through executeQuery");
                checkEq(1, p.executeUpdate(), "the same INSERT through executeUpdate");
                p.setInt(1, 4);
                checkEq(false, p.execute(), "the same INSERT through execute");
            }
            checkEq(false, s.execute("DELETE FROM NOQ WHERE N > 2"), "Statement.execute of a DELETE");
            checkEq(2, s.getUpdateCount(), "the rows execute deleted");
            checkEq(Arrays.asList("1", "2"), readFirstColumn(s.executeQuery(queries[0])), "the rows of the runs made");
            s.executeUpdate("DROP TABLE NOQ");
        }
    }

    // What a number getter answers, a BigDecimal in its own notation (its
    // plain one may be a billion digits long).
    static Object numberOf(ResultSet r, String getter, int column) throws SQLException {
        switch (getter) {
            case "getLong": return r.getLong(column);
            case "getInt": return r.getInt(column);
            case "getShort": return r.getShort(column);
            case "getDouble": return r.getDouble(column);
            case "getBigDecimal": return r.getBigDecimal(column);
            case "getBoolean": return r.getBoolean(column);
            default: throw new IllegalArgumentException(getter);
        }
    }

    // Setters and runs of prepared statements in the orders callers mix them
    // (setInt again and again between runs, other setters after it at the
    // same index, bad indexes, a text that is no number, ints for a text,
    // clearing, failed runs): each call answers as the engine's binding in
    // the order of the calls does, and each run reads the values bound last.
    // An error is the text before its file name.
    static void bindsBetweenRuns(Path dir) throws SQLException {
        String[][] steps = {
            {"one", "int 1 1", "ok"},
            {"one", "query", "ok w1"},
            {"one", "int 1 2", "ok"},
            {"one", "query", "ok w2"},
            {"one", "int 1 3", "ok"},
            {"one", "string 1 abc", "0 22018 not a number: abc"},
            {"one", "query", "ok w3"},
            {"one", "int 1 1", "ok"},
            {"one", "query", "ok w1"},
            {"one", "int 1 2", "ok"},
            {"one", "clear", "ok"},
            {"one", "query", "-188 07001 missing placeholder value for index 1 [-188]"},
            {"one", "int 1 4", "ok"},
            {"one", "query", "ok w4"},
            {"one", "int 1 1", "ok"},
            {"one", "query", "ok w1"},
            {"one", "int 1 4", "ok"},
            {"one", "null 1", "ok"},
            {"one", "query", "ok"},
            {"one", "int 1 2", "ok"},
            {"one", "query", "ok w2"},
            {"one", "int 1 2", "ok"},
            {"one", "int 2 1", "-159 42W13 illegal column number 2 [-159]"},
            {"one", "query", "ok w2"},
            {"one", "int 1 3", "ok"},
            {"one", "int 0 1", "-159 42W13 illegal column number 0 [-159]"},
            {"one", "query", "ok w3"},
            {"one", "int 1 1", "ok"},
            {"one", "long 1 4", "ok"},
            {"one", "query", "ok w4"},
            {"two", "int 1 1", "ok"},
            {"two", "int 2 3", "ok"},
            {"two", "query", "ok w1 w2 w3"},
            {"two", "int 2 2", "ok"},
            {"two", "query", "ok w1 w2"},
            {"two", "int 1 2", "ok"},
            {"two", "query", "ok w2"},
            {"two", "int 1 3", "ok"},
            {"two", "int 2 4", "ok"},
            {"two", "execute", "ok true"},
            {"two", "query", "ok w3 w4"},
            {"text", "int 1 5", "ok"},
            {"text", "query", "ok"},
            {"text", "string 1 w2", "ok"},
            {"text", "query", "ok w2"},
            {"text", "int 1 6", "ok"},
            {"text", "query", "ok"},
            {"text", "string 1 w3", "ok"},
            {"text", "query", "ok w3"},
            {"upd", "int 1 1", "ok"},
            {"upd", "update", "ok 1 1 u 2 w2 3 w3 4 w4"},
            {"upd", "int 1 3", "ok"},
            {"upd", "update", "ok 1 1 u 2 w2 3 u 4 w4"},
            {"upd", "int 1 9", "ok"},
            {"upd", "update", "ok 0 1 u 2 w2 3 u 4 w4"},
            {"one", "int 1 1", "ok"},
            {"one", "query", "ok u"},
            {"one", "drop", "ok 0"},
            {"one", "int 1 2", "ok"},
            {"one", "query", "-141 42W33 cannot open table BT"},
            {"one", "int 1 3", "ok"},
            {"one", "int 1 4", "ok"},
            {"one", "recreate", "ok 1"},
            {"one", "query", "ok v4"},
            {"one", "int 1 1", "ok"},
            {"one", "query", "ok"},
        };
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE BT (N INTEGER, W CHAR(10))");
            for (int i = 1; i <= 4; i++) s.executeUpdate("INSERT INTO BT (N, W) VALUES (" + i + ", 'w" + i + "')");
            java.util.Map<String, PreparedStatement> prepared = new java.util.HashMap<>();
            prepared.put("one", c.prepareStatement("SELECT W FROM BT WHERE N = ?"));
            prepared.put("two", c.prepareStatement("SELECT W FROM BT WHERE N >= ? AND N <= ? ORDER BY W"));
            prepared.put("text", c.prepareStatement("SELECT W FROM BT WHERE W = ?"));
            prepared.put("upd", c.prepareStatement("UPDATE BT SET W = 'u' WHERE N = ?"));
            for (String[] step : steps) {
                PreparedStatement p = prepared.get(step[0]);
                String[] w = step[1].split(" ");
                int index = w.length > 1 ? Integer.parseInt(w[1]) : 0;
                String answer = failure(() -> {
                    switch (w[0]) {
                        case "int": p.setInt(index, Integer.parseInt(w[2])); return "";
                        case "long": p.setLong(index, Long.parseLong(w[2])); return "";
                        case "string": p.setString(index, w[2]); return "";
                        case "null": p.setNull(index, java.sql.Types.INTEGER); return "";
                        case "clear": p.clearParameters(); return "";
                        case "query": return String.join(" ", readFirstColumn(p.executeQuery()));
                        case "update": return p.executeUpdate() + " " + String.join(" ", rows(s, "SELECT N, W FROM BT ORDER BY N"));
                        case "execute": return p.execute();
                        case "drop": return s.executeUpdate("DROP TABLE BT");
                        default:
                            s.executeUpdate("CREATE TABLE BT (N INTEGER, W CHAR(10))");
                            return s.executeUpdate("INSERT INTO BT (N, W) VALUES (4, 'v4')");
                    }
                });
                answer = answer.startsWith("none: ") ? ("ok " + answer.substring(6)).trim() : answer;
                int file = answer.indexOf(" (");
                checkEq(step[2], file < 0 ? answer : answer.substring(0, file), step[0] + " " + step[1]);
            }
            for (PreparedStatement p : prepared.values()) p.close();
        }
    }

    // The first column's trimmed texts, the result set closed.
    static List<String> readFirstColumn(ResultSet r) throws SQLException {
        List<String> out = new ArrayList<>();
        try (r) {
            while (r.next()) out.add(r.getString(1).trim());
        }
        return out;
    }

    // The rows of a query, each its columns' texts joined by blanks.
    static List<String> rows(Statement s, String query) throws SQLException {
        return rows(s.executeQuery(query));
    }

    // The rows of a result, which is closed.
    static List<String> rows(ResultSet result) throws SQLException {
        List<String> out = new ArrayList<>();
        try (ResultSet r = result) {
            int columns = r.getMetaData().getColumnCount();
            while (r.next()) {
                StringBuilder row = new StringBuilder();
                for (int i = 1; i <= columns; i++) row.append(i > 1 ? " " : "").append(r.getString(i).trim());
                out.add(row.toString());
            }
        }
        return out;
    }

    // A long UPDATE reports its progress, each percentage once, on the running
    // thread; cancelled from a second thread while it runs, it fails with
    // HY008 and none of its changes stays.
    static void progressAndCancel(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE BIG (N INTEGER)");
            c.setAutoCommit(false);
            for (int i = 0; i < 300; i++) s.executeUpdate("INSERT INTO BIG (N) VALUES (" + i + ")");
            c.commit();
            c.setAutoCommit(true);
            JdbcStatement js = s.unwrap(JdbcStatement.class);

            List<Integer> seen = new ArrayList<>();
            Thread runner = Thread.currentThread();
            js.setProgressIndicator(percent -> {
                check(Thread.currentThread() == runner, "progress on the running thread");
                seen.add(percent);
            });
            checkEq(300, s.executeUpdate("UPDATE BIG SET N = N + 1"), "UPDATE count");
            check(!seen.isEmpty(), "progress reported");
            for (int i = 1; i < seen.size(); i++) check(!seen.get(i).equals(seen.get(i - 1)), "each percentage once: " + seen);
            check(seen.stream().allMatch(p -> p > 0 && p <= 100), "percentages within 1..100: " + seen);

            // A prepared query reports to its statement's indicator while one is set, and ends at 100.
            try (PreparedStatement p = c.prepareStatement("SELECT N FROM BIG WHERE N > ?")) {
                JdbcStatement jp = p.unwrap(JdbcStatement.class);
                for (boolean on : new boolean[] {true, false, true}) {
                    List<Integer> percents = new ArrayList<>();
                    jp.setProgressIndicator(on ? percents::add : null);
                    p.setInt(1, 10);
                    checkEq(290, readFirstColumn(p.executeQuery()).size(), "rows of the prepared query");
                    checkEq(on ? Integer.valueOf(100) : null, percents.isEmpty() ? null : percents.get(percents.size() - 1),
                            "the last percentage of a prepared query, indicator " + (on ? "set" : "not set"));
                }
            }

            // The indicator holds the run until a second thread has cancelled it.
            CountDownLatch reported = new CountDownLatch(1);
            CountDownLatch cancelled = new CountDownLatch(1);
            js.setProgressIndicator(percent -> {
                reported.countDown();
                try {
                    cancelled.await();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
            Thread canceller = new Thread(() -> {
                try {
                    reported.await();
                    s.cancel();
                } catch (Exception e) {
                    check(false, "cancel: " + e);
                } finally {
                    cancelled.countDown();
                }
            });
            canceller.start();
            checkEq("HY008", stateOf(() -> s.executeUpdate("UPDATE BIG SET N = N + 1000")), "a cancelled UPDATE");
            canceller.join();
            js.setProgressIndicator(null);
            checkEq(0, s.executeUpdate("UPDATE BIG SET N = N WHERE N > 1000"), "the statement serves on");

            // An indicator that throws ends the run as a cancel does: its
            // exception reaches the caller, and nothing of the statement is
            // committed, under auto-commit too.
            String[] throwingRuns = {"UPDATE BIG SET N = N + 1000", "DELETE FROM BIG WHERE N > 10",
                                     "INSERT INTO BIG (N) SELECT N + 1000 FROM BIG", "SELECT N FROM BIG WHERE N > 10",
                                     "INSERT INTO BIG (N) SELECT N + 1000 FROM BIG WHERE N < 3 UNION SELECT N + 2000 FROM BIG WHERE N < 3",
                                     "INSERT INTO BIG (N) VALUES (7777)"};
            for (int stopAt : new int[] {20, 99}) {  // in the walk; at the last report
              for (String sql : throwingRuns) {
                int[] calls = {0};
                js.setProgressIndicator(percent -> {
                    calls[0]++;
                    if (percent > stopAt) throw new IllegalStateException("stop at " + percent);
                });
                checkEq("IllegalStateException", stateOf(() -> s.execute(sql)), "an indicator that throws: " + sql);
                check(calls[0] > 0 && calls[0] <= stopAt + 1, "no report after the exception: " + calls[0] + " in " + sql);
                js.setProgressIndicator(null);
                try (ResultSet r = s.executeQuery("SELECT COUNT(*), SUM(N) FROM BIG")) {
                    check(r.next(), "one row");
                    checkEq("300 45150", r.getInt(1) + " " + r.getLong(2), "rows after " + sql);
                }
              }
            }
        }
        List<Integer> expected = new ArrayList<>();
        for (int i = 1; i <= 300; i++) expected.add(i);
        checkEq(expected, sorted(numbersOf(dir.resolve("big.dbf"))), "no row of the cancelled UPDATE changed");
    }

    // From a progress indicator, in the middle of its statement's run, the
    // statement's connection refuses everything with HY010 but cancel and
    // getPercent (a run of it would wait for its own run's table locks, a
    // close would tear the run down under its feet), and the run goes on
    // as if the indicator had not asked. Another connection serves.
    static void indicatorCallsIntoItsConnection(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement();
             Connection other = DriverManager.getConnection(url(dir))) {
            s.executeUpdate("CREATE TABLE RE (N INTEGER)");
            s.executeUpdate("CREATE TABLE RO (N INTEGER)");
            c.setAutoCommit(false);
            for (int i = 1; i <= 200; i++) s.executeUpdate("INSERT INTO RE (N) VALUES (" + i + ")");
            c.commit();
            Statement sibling = c.createStatement();
            PreparedStatement run = c.prepareStatement("UPDATE RE SET N = N + ?");
            JdbcStatement js = run.unwrap(JdbcStatement.class);
            Object[][] calls = {
                {"the statement run again", (Checks.Action) run::executeUpdate},
                {"its parameter set", (Checks.Action) () -> { run.setInt(1, 7); return null; }},
                {"the statement closed", (Checks.Action) () -> { run.close(); return null; }},
                {"another statement of the connection run", (Checks.Action) () -> sibling.executeQuery("SELECT N FROM RO")},
                {"another statement's change", (Checks.Action) () -> sibling.executeUpdate("INSERT INTO RO (N) VALUES (1)")},
                {"a statement made", (Checks.Action) c::createStatement},
                {"commit", (Checks.Action) () -> { c.commit(); return null; }},
                {"rollback", (Checks.Action) () -> { c.rollback(); return null; }},
                {"auto-commit switched", (Checks.Action) () -> { c.setAutoCommit(true); return null; }},
                {"the connection closed", (Checks.Action) () -> { c.close(); return null; }},
            };
            long sum = 200 * 201 / 2;
            for (boolean autoCommit : new boolean[] {true, false}) {
                c.setAutoCommit(autoCommit);
                for (Object[] call : calls) {
                    String what = call[0] + (autoCommit ? "" : ", in a transaction");
                    List<String> answers = new ArrayList<>();
                    js.setProgressIndicator(percent -> {
                        if (percent != 50) return;
                        answers.add(stateOf((Checks.Action) call[1]));
                        try {
                            answers.add(String.valueOf(js.getPercent()));
                            answers.add(other.createStatement().executeUpdate("INSERT INTO RO (N) VALUES (2)") + " by another");
                        } catch (SQLException e) {
                            answers.add(e.toString());
                        }
                    });
                    run.setInt(1, 1);
                    checkEq(200, run.executeUpdate(), "the run goes on: " + what);
                    checkEq(List.of("HY010", "50", "1 by another"), answers, what);
                    if (!autoCommit) c.commit();
                    sum += 200;
                    check(!run.isClosed() && !c.isClosed(), "still open: " + what);
                    js.setProgressIndicator(null);
                    try (ResultSet r = s.executeQuery("SELECT SUM(N) FROM RE")) {
                        check(r.next(), "one row");
                        checkEq(sum, r.getLong(1), "the run's change stands: " + what);
                    }
                }
            }
            c.setAutoCommit(true);
            try (ResultSet r = s.executeQuery("SELECT COUNT(*) FROM RO")) {
                check(r.next(), "one row");
                checkEq(2 * calls.length, r.getInt(1), "rows of the other connection");
            }
        }
    }

    static List<Integer> sorted(List<Integer> numbers) {
        List<Integer> out = new ArrayList<>(numbers);
        Collections.sort(out);
        return out;
    }

    // Two connections, each holding a table the other then asks for: exactly
    // one of them is refused with 40001 (and rolled back), the other goes on.
    static void deadlock(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE D1 (N INTEGER)");
            s.executeUpdate("CREATE TABLE D2 (N INTEGER)");
        }
        try (Connection a = DriverManager.getConnection(url(dir)); Connection b = DriverManager.getConnection(url(dir))) {
            a.setAutoCommit(false);
            b.setAutoCommit(false);
            a.createStatement().executeUpdate("INSERT INTO D1 (N) VALUES (1)");
            b.createStatement().executeUpdate("INSERT INTO D2 (N) VALUES (2)");
            ExecutorService pool = Executors.newFixedThreadPool(2);
            try {
                Future<String> fa = pool.submit(() -> stateOf(() -> a.createStatement().executeUpdate("INSERT INTO D2 (N) VALUES (3)")));
                Future<String> fb = pool.submit(() -> stateOf(() -> b.createStatement().executeUpdate("INSERT INTO D1 (N) VALUES (4)")));
                List<String> states = new ArrayList<>(List.of(fa.get(), fb.get()));
                Collections.sort(states);
                checkEq(List.of("40001", "none"), states, "states of the two requests");
            } finally {
                pool.shutdown();
            }
            a.commit();
            b.commit();
        }
        List<Integer> all = new ArrayList<>(numbersOf(dir.resolve("d1.dbf")));
        all.addAll(numbersOf(dir.resolve("d2.dbf")));
        Collections.sort(all);
        check(all.equals(List.of(1, 3)) || all.equals(List.of(2, 4)), "only the surviving transaction's rows: " + all);
    }

    // The error codes of the SQLException chain the action throws.
    static List<Integer> codesOf(Checks.Action action) {
        List<Integer> codes = new ArrayList<>();
        try {
            action.run();
        } catch (SQLException e) {
            for (SQLException x = e; x != null; x = x.getNextException()) codes.add(x.getErrorCode());
        } catch (Exception e) {
            codes.add(Integer.MIN_VALUE);
        }
        return codes;
    }

    // The INTEGER first column of the live records of a dBASE file, read
    // straight from the file: record count at 4, header length at 8, record
    // length at 10; the first field descriptor at 32 with the field's offset
    // in the record at 12 and its width at 16; a deleted record marked '*'.
    // The live records of a dBASE file (field names of up to 10 characters),
    // each its fields' bytes.
    static List<byte[][]> recordsOf(Path dbf) {
        try {
            byte[] b = Files.readAllBytes(dbf);
            int count = (b[4] & 0xFF) | (b[5] & 0xFF) << 8 | (b[6] & 0xFF) << 16 | (b[7] & 0xFF) << 24;
            int header = (b[8] & 0xFF) | (b[9] & 0xFF) << 8;
            int length = (b[10] & 0xFF) | (b[11] & 0xFF) << 8;
            List<Integer> widths = new ArrayList<>();
            int prefix = length;  // the delete flag, and a checksum in the engine's own version
            for (int at = 32; b[at] != 0x0D; at += 32) {
                widths.add(b[at + 16] & 0xFF);
                prefix -= b[at + 16] & 0xFF;
            }
            List<byte[][]> out = new ArrayList<>();
            for (int r = 0; r < count; r++) {
                int at = header + r * length;
                if (b[at] == '*') continue;
                byte[][] fields = new byte[widths.size()][];
                int offset = at + prefix;
                for (int f = 0; f < widths.size(); offset += widths.get(f), f++) {
                    fields[f] = Arrays.copyOfRange(b, offset, offset + widths.get(f));
                }
                out.add(fields);
            }
            return out;
        } catch (IOException | RuntimeException e) {
            return List.of();
        }
    }

    static List<Integer> numbersOf(Path dbf) {
        try {
            byte[] b = Files.readAllBytes(dbf);
            int count = (b[4] & 0xFF) | (b[5] & 0xFF) << 8 | (b[6] & 0xFF) << 16 | (b[7] & 0xFF) << 24;
            int header = (b[8] & 0xFF) | (b[9] & 0xFF) << 8;
            int length = (b[10] & 0xFF) | (b[11] & 0xFF) << 8;
            int offset = (b[32 + 12] & 0xFF) | (b[32 + 13] & 0xFF) << 8;
            int width = b[32 + 16] & 0xFF;
            List<Integer> out = new ArrayList<>();
            for (int r = 0; r < count; r++) {
                int at = header + r * length;
                if (b[at] == '*') continue;
                out.add(Integer.parseInt(new String(b, at + offset, width, "ISO-8859-1").trim()));
            }
            return out;
        } catch (IOException | RuntimeException e) {
            return List.of(-1);
        }
    }

    // A result set read on one thread while another closes the connection,
    // the statement or the result set itself: each read finishes or throws
    // an SQLException, the VM never goes down, no reader hangs, and the
    // directory serves the next connection.
    static void closesWhileReading(Path dir) throws Exception {
        final int rows = 3000;
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE CLOSING (K INTEGER, W CHAR(8))");
            c.setAutoCommit(false);
            for (int k = 0; k < rows; k++) s.executeUpdate("INSERT INTO CLOSING (K, W) VALUES (" + k + ", 'w" + k + "')");
            c.commit();
        }
        String[] closers = {"connection", "statement", "result set"};
        ExecutorService pool = Executors.newSingleThreadExecutor();
        try {
            for (String closer : closers) {
                for (int round = 0; round < 100; round++) {
                    Connection c = DriverManager.getConnection(url(dir));
                    Statement s = c.createStatement();
                    ResultSet r = s.executeQuery("SELECT K, W FROM CLOSING");
                    java.util.concurrent.atomic.AtomicInteger read = new java.util.concurrent.atomic.AtomicInteger();
                    Future<String> reader = pool.submit(() -> {
                        try {
                            while (r.next()) {
                                int k = r.getInt(1);
                                r.getString(2);
                                if (k != read.get()) {
                                    return "row " + k + " after " + read.get();
                                }
                                read.incrementAndGet();
                            }
                            return "end";
                        } catch (SQLException e) {
                            return "closed";
                        }
                    });
                    while (read.get() < 1 + round * 7 % 50 && !reader.isDone()) Thread.onSpinWait();
                    switch (closer) {
                        case "connection" -> c.close();
                        case "statement" -> s.close();
                        default -> r.close();
                    }
                    String outcome = reader.get(120, java.util.concurrent.TimeUnit.SECONDS);
                    check(outcome.equals("end") || outcome.equals("closed"), closer + " closed while read: " + outcome);
                    c.close();
                }
            }
        } finally {
            pool.shutdownNow();
        }
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            checkEq(List.of(String.valueOf(rows)), rows(s, "SELECT COUNT(*) FROM CLOSING"), "rows after the closes");
        }
    }

    // A connection closed while other threads prepare statements on it: each
    // prepare gives a statement or fails cleanly once the connection is closed.
    // The close met statements still being built and freed their parameter
    // cells before they were filled in.
    static void closesWhilePreparing(Path dir) throws Exception {
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE PREPARING (K INTEGER, W CHAR(8))");
        }
        final int threads = 4;
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            for (int round = 0; round < 200; round++) {
                Connection c = DriverManager.getConnection(url(dir));
                java.util.concurrent.atomic.AtomicInteger prepared = new java.util.concurrent.atomic.AtomicInteger();
                List<Future<String>> preparers = new ArrayList<>();
                for (int t = 0; t < threads; t++) {
                    preparers.add(pool.submit(() -> {
                        try {
                            for (;;) {
                                c.prepareStatement("SELECT K, W FROM PREPARING WHERE K = ? OR W = ? OR K > ?");
                                prepared.incrementAndGet();
                            }
                        } catch (SQLException e) {
                            return c.isClosed() ? "closed" : e.getSQLState() + " " + e.getMessage();
                        }
                    }));
                }
                while (prepared.get() < 1 + round % 8 && !preparers.get(0).isDone()) Thread.onSpinWait();
                c.close();
                for (Future<String> preparer : preparers) {
                    checkEq("closed", preparer.get(120, java.util.concurrent.TimeUnit.SECONDS),
                            "a prepare while the connection closes");
                }
            }
        } finally {
            pool.shutdownNow();
        }
    }

    // A result set reads its rows as copies the cursor brings along; the same
    // query read through the peer's getters alone must answer every getter
    // alike: values of every column type, NULLs, blanks, every character of
    // the code page, numbers beyond 32 and 64 bits, rows longer than the copy
    // first holds, and the computed columns of aggregates.
    static void copiedRowsAnswerAsThePeer(Path dir) throws Exception {
        StringBuilder upper = new StringBuilder();
        for (char ch : ("\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec"
                + "\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00f8\u00a3"
                + "\u00d8\u00d7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u00ae\u00ac\u00bd"
                + "\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u00c1\u00c2\u00c0\u00a9\u2563\u2551"
                + "\u00a2\u00a5\u2510\u00f0\u00d0\u00df\u00b5\u00fe\u00de\u25a0\u00a0\u00b1\u00b2\u00a7\u00b6")
                .toCharArray()) {
            upper.append(ch);
        }
        String[] texts = {"plain", "  two  blanks  ", "", "M\u00fcller-L\u00fcdenscheid", upper.toString(),
            "x".repeat(250), "\u00e4".repeat(250), "0042", " -17 ", "12.5", "tab\there"};
        String[] numbers = {"0", "1", "-1", "2147483647", "-2147483648", "2147483648", "9999999999999999",
            "-5.5", "2.4999", "2.5", "-0.5", "123456789012.125"};
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE COPIED (K INTEGER, I INTEGER, N NUMERIC(20,0), DN NUMERIC(16,3), F FLOAT, "
                + "C CHAR(250), W CHAR(250), V CHAR(250), DT DATE, TM TIME, TSX TIMESTAMP, BT BIT)");
            c.setAutoCommit(false);
            try (PreparedStatement p = c.prepareStatement("INSERT INTO COPIED (K, I, N, DN, F, C, W, V, DT, TM, TSX, BT) "
                    + "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {
                int rows = Math.max(texts.length, numbers.length) + 2;
                for (int k = 0; k < rows; k++) {
                    if (k == rows - 1) {
                        s.executeUpdate("INSERT INTO COPIED (K) VALUES (" + k + ")");  // NULL in every other column
                        continue;
                    }
                    p.setInt(1, k);
                    String number = numbers[k % numbers.length];
                    {
                        p.setInt(2, k * 1_000_003 - 7_000_000);
                        p.setBigDecimal(3, new java.math.BigDecimal(number).setScale(0, java.math.RoundingMode.DOWN));
                        p.setBigDecimal(4, new java.math.BigDecimal(number));
                        p.setDouble(5, Double.parseDouble(number) / 3);
                        p.setString(6, texts[k % texts.length]);
                        p.setString(7, texts[(k + 3) % texts.length]);
                        p.setString(8, texts[(k + 6) % texts.length]);
                        p.setDate(9, java.sql.Date.valueOf("2024-02-" + (10 + k % 19)));
                        p.setTime(10, java.sql.Time.valueOf("12:34:" + (10 + k)));
                        p.setTimestamp(11, java.sql.Timestamp.valueOf("1999-12-31 23:59:" + (10 + k)));
                        p.setBoolean(12, k % 2 == 0);
                    }
                    p.executeUpdate();
                }
            }
            try (PreparedStatement p = c.prepareStatement("INSERT INTO COPIED (K, N) VALUES (?, ?)")) {
                for (String beyond : new String[] {"99999999999999999999", "-9223372036854775808", "9223372036854775807"}) {
                    p.setInt(1, 100);
                    p.setBigDecimal(2, new java.math.BigDecimal(beyond));  // beyond 64 bits: getLong saturates
                    p.executeUpdate();
                }
            }
            c.commit();
            String[] queries = {
                "SELECT * FROM COPIED ORDER BY K",
                "SELECT K, K * 1000003, I * I, F * 2, C || W, 0 - I FROM COPIED ORDER BY K",
                "SELECT BT, COUNT(*), SUM(I), SUM(K), MIN(C), MAX(DN), AVG(F) FROM COPIED GROUP BY BT",
                "SELECT DISTINCT C FROM COPIED",
                "SELECT K, 'lit\u00e9ral', '', 12345678901234567890 FROM COPIED WHERE K < 3",
            };
            JdbcStatement bare = (JdbcStatement) c.createStatement();
            for (String query : queries) {
                List<String> copied;
                try (ResultSet r = s.executeQuery(query)) {
                    copied = GetterAnswers.ofAll(r);
                }
                List<String> peer;
                try (ResultSet r = new JdbcResultSet(new com.loma.sql.ResultSet(bare.peer.executeQueryN(query)), null)) {
                    peer = GetterAnswers.ofAll(r);
                }
                check(peer.size() > 1, "rows of " + query);
                GetterAnswers.checkSame(peer, copied, query);
            }
            bare.close();
            // A point select's result ends where its one row is the last:
            // the statement runs again on the same peer and reads anew.
            try (PreparedStatement p = c.prepareStatement("SELECT K, C FROM COPIED WHERE K = ?")) {
                for (int k : new int[] {1, 3, 3, 40, 0}) {
                    p.setInt(1, k);
                    List<String> read = new ArrayList<>();
                    ResultSet r = p.executeQuery();
                    while (r.next()) {
                        read.add(r.getInt(1) + " " + r.getString(2));
                    }
                    checkEq(k == 40 ? List.of() : List.of(k + " " + texts[k % texts.length].trim()), read, "point select " + k);
                    checkEq(false, r.next(), "next past the end " + k);
                    if (k == 3) {
                        checkEq("42W13", stateOf(() -> r.getString(1)), "a getter past the end");
                        checkEq(false, r.isLast(), "isLast past the end");
                    }
                    if (k != 0) {
                        r.close();  // the last run's result is left to the statement
                    }
                }
            }
            c.commit();
            firstRowOfAPreparedRun(c);
        }
    }

    interface Opening {
        void on(ResultSet r, List<String> out) throws Exception;
    }

    // A prepared query's run copies its first row on its way back, the
    // cursor staying before it: whatever is asked before the first next(),
    // or after it, answers as the peer read without a copy does, on a new
    // peer and on the one the statement keeps from its last run.
    static void firstRowOfAPreparedRun(Connection c) throws Exception {
        Opening[] openings = {
            (r, out) -> { },
            (r, out) -> out.add(GetterAnswers.answer(r, "getString", 1) + " " + GetterAnswers.answer(r, "getDate", 9)),
            (r, out) -> out.add(failure(r::getRow) + " " + failure(r::isBeforeFirst) + " " + failure(r::isFirst)),
            (r, out) -> out.add(failure(() -> r.absolute(2)) + " " + GetterAnswers.answer(r, "getString", 6)),
            (r, out) -> out.add(failure(() -> r.findColumn("NOPE"))),
            (r, out) -> out.add(failure(() -> r.getMetaData().getColumnCount())),
            (r, out) -> out.add(failure(r::next) + " " + GetterAnswers.answer(r, "getTimestamp", 11)
                                + " " + failure(() -> r.absolute(1)) + " " + GetterAnswers.answer(r, "getLong", 2)),
            (r, out) -> out.add(failure(r::next) + " " + failure(r::isLast) + " " + failure(r::next)
                                + " " + GetterAnswers.answer(r, "getString", 1)),
            (r, out) -> out.add(failure(r::next) + " " + failure(r::getRow) + " " + failure(r::last)),
        };
        String[] getters = {"getString", "getLong", "getDate", "getTimestamp", "getObject"};
        String text = "SELECT * FROM COPIED WHERE K <= ? ORDER BY K";
        JdbcStatement bare = (JdbcStatement) c.createStatement();
        try (PreparedStatement p = c.prepareStatement(text)) {
            for (int key : new int[] {-1, 0, 2}) {
                for (int i = 0; i < openings.length; i++) {
                    Opening opening = openings[i];
                    List<String> expected = new ArrayList<>();
                    try (ResultSet r = new JdbcResultSet(
                            new com.loma.sql.ResultSet(bare.peer.executeQueryN(text.replace("?", "" + key))), null)) {
                        opening.on(r, expected);
                        readOn(r, getters, expected);
                    }
                    for (int run = 0; run < 2; run++) {
                        p.setInt(1, key);
                        List<String> actual = new ArrayList<>();
                        try (ResultSet r = p.executeQuery()) {
                            opening.on(r, actual);
                            readOn(r, getters, actual);
                        }
                        GetterAnswers.checkSame(expected, actual, "opening " + i + ", key " + key + ", run " + run);
                    }
                }
            }
        }
        bare.close();
        // Rows wider than the 64 values the copy reads at a time, copied by
        // the run (prepared) and by next() (plain statement).
        for (int width : new int[] {63, 64, 65, 130}) {
            StringBuilder wide = new StringBuilder("SELECT K");
            for (int i = 1; i < width; i++) wide.append(", K + ").append(i);
            wide.append(" FROM COPIED WHERE K <= 2 ORDER BY K");
            try (PreparedStatement p = c.prepareStatement(wide.toString()); Statement s = c.createStatement()) {
                for (ResultSet r : new ResultSet[] {p.executeQuery(), s.executeQuery(wide.toString())}) {
                    List<String> read = new ArrayList<>();
                    while (r.next()) {
                        for (int column = 1; column <= width; column++) read.add(r.getString(column));
                    }
                    r.close();
                    List<String> expected = new ArrayList<>();
                    for (int k = 0; k <= 2; k++) {
                        for (int i = 0; i < width; i++) expected.add(String.valueOf(k + i));
                    }
                    checkEq(expected, read, width + " columns");
                }
            }
        }
    }

    // The rest of a result: every column of every row through the getters,
    // then next() and a getter past the end.
    static void readOn(ResultSet r, String[] getters, List<String> out) {
        for (int row = 0; "none: true".equals(failure(r::next)); row++) {
            for (int column = 1; column <= 12; column++) {
                for (String getter : getters) out.add(row + " " + GetterAnswers.answer(r, getter, column));
            }
        }
        out.add("end " + failure(r::next) + " " + GetterAnswers.answer(r, "getString", 1));
    }

    // One result set read by two threads at once (by label, so both fill the
    // label cache), and one statement run again by one thread while another
    // reads its last result: every row is stepped onto once, every value is
    // one of the table's (half the texts NULL, which read as null), and what fails fails as closed (or, for a getter,
    // as no current row once the other thread stepped past the last).
    static void sharedBetweenThreads(Path dir) throws Exception {
        final int rows = 2000;
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE SHARED (K INTEGER, W CHAR(8))");
            c.setAutoCommit(false);
            for (int k = 0; k < rows; k++) {
                s.executeUpdate(k % 2 == 0 ? "INSERT INTO SHARED (K, W) VALUES (" + k + ", 'w" + k + "')"
                                           : "INSERT INTO SHARED (K) VALUES (" + k + ")");
            }
            c.commit();
        }
        ExecutorService pool = Executors.newFixedThreadPool(2);
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            for (int round = 0; round < 20; round++) {
                ResultSet r = s.executeQuery("SELECT K, W FROM SHARED");
                java.util.concurrent.atomic.AtomicInteger stepped = new java.util.concurrent.atomic.AtomicInteger();
                List<Future<String>> readers = new ArrayList<>();
                for (int t = 0; t < 2; t++) {
                    readers.add(pool.submit(() -> {
                        while (r.next()) {
                            stepped.incrementAndGet();
                            int k;
                            String w;
                            try {
                                k = r.getInt("K");
                                w = r.getString("W");
                            } catch (SQLException e) {
                                if (e.getErrorCode() == -159) {
                                    continue;  // the other reader stepped past the last row meanwhile
                                }
                                throw e;
                            }
                            // A NULL reads as null: a text and its was-null answer are of one row.
                            if (k < 0 || k >= rows || w != null && (!w.matches("w[0-9]+")
                                || Integer.parseInt(w.substring(1)) >= rows)) {
                                return "read " + k + ", " + w;
                            }
                        }
                        return "end";
                    }));
                }
                for (Future<String> reader : readers) {
                    checkEq("end", reader.get(120, java.util.concurrent.TimeUnit.SECONDS), "a reader of a shared result set");
                }
                checkEq(rows, stepped.get(), "rows stepped onto by two readers");
            }
            Future<String> rerun = pool.submit(() -> {
                for (int run = 0; run < 200; run++) {
                    s.executeQuery("SELECT K, W FROM SHARED WHERE K < " + (run % 7 + 1));
                }
                return "end";
            });
            Future<String> reader = pool.submit(() -> {
                while (!rerun.isDone()) {
                    ResultSet r = s.getResultSet();
                    if (r == null) continue;
                    try {
                        while (r.next()) {
                            String w = r.getString(2);
                            if (w != null && !w.matches("w[0246]")) {
                                return "read " + w;
                            }
                        }
                    } catch (SQLException e) {
                        if (!"24000".equals(e.getSQLState()) && e.getErrorCode() != 888) {
                            return "failed: " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage();
                        }
                    }
                }
                return "end";
            });
            checkEq("end", rerun.get(120, java.util.concurrent.TimeUnit.SECONDS), "runs of a shared statement");
            checkEq("end", reader.get(120, java.util.concurrent.TimeUnit.SECONDS), "a reader of a shared statement's results");
        } finally {
            pool.shutdownNow();
        }
    }

    // A directory removed (or moved away) and made anew at its path is a new
    // directory: its first connection finds none of the old tables, makes
    // them anew and takes the new directory's lock file. While connections
    // to the old one are open, a connection to the new one is refused. The
    // driver went on with the old directory's open files and lock: the old
    // table read back from a directory without files, CREATE TABLE of its
    // name failed, rows written to it were lost, and the new directory had
    // no lock file, so a second driver could work in it at the same time.
    static void replacedDirectory(Path dir) throws Exception {
        for (int round = 0; round < 2; round++) {
            try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
                checkEq("42W33", stateOf(() -> s.executeQuery("SELECT N FROM GONE")), "round " + round + ": no table yet");
                try (ResultSet r = c.getMetaData().getTables(null, null, "%", null)) {
                    check(!r.next(), "round " + round + ": no table listed");
                }
                s.executeUpdate("CREATE TABLE GONE (N INTEGER INDEX, M CHAR(300))");
                s.executeUpdate("INSERT INTO GONE (N, M) VALUES (" + round + ", 'memo')");
                checkEq(Arrays.asList(Integer.toString(round)), readFirstColumn(s.executeQuery("SELECT N FROM GONE")),
                        "round " + round + ": the new table's rows");
                check(Files.exists(dir.resolve("sql.lck")), "round " + round + ": the directory's lock file");
            }
            deleteTree(dir);
            Files.createDirectory(dir);
        }
        // Moved away while a connection is open.
        Path moved = dir.resolveSibling(dir.getFileName() + "-moved");
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE KEPT (N INTEGER)");
            s.executeUpdate("INSERT INTO KEPT (N) VALUES (1)");
            Files.move(dir, moved);
            Files.createDirectory(dir);
            checkEq("55006", stateOf(() -> DriverManager.getConnection(url(dir))), "the new directory while the old one is open");
        }
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            checkEq("42W33", stateOf(() -> s.executeQuery("SELECT N FROM KEPT")), "the new directory has no table");
        }
        try (Connection c = DriverManager.getConnection(url(moved)); Statement s = c.createStatement()) {
            checkEq(Arrays.asList("1"), readFirstColumn(s.executeQuery("SELECT N FROM KEPT")), "the moved directory's rows");
        }
        deleteTree(moved);
    }

    // Threads of one connection mixing its transaction: queries, prepared
    // runs, changes without auto-commit, commits, rollbacks and switches of
    // auto-commit, tables defined and dropped, while the main thread closes
    // the connection at a moment that moves from round to round. Runs of one
    // connection take turns: none waits for ever on a commit of another
    // thread that waits for its table locks, and no commit applies a change
    // buffer another thread's run is writing. Every failure is the close's,
    // the committed rows stay whole and the directory serves on.
    static void workersOfOneConnection(Path dir) throws Exception {
        final int rows = 2000;
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE WORKED (ID INTEGER, NAME CHAR(20))");
            c.setAutoCommit(false);
            try (PreparedStatement p = c.prepareStatement("INSERT INTO WORKED (ID, NAME) VALUES (?, ?)")) {
                for (int i = 0; i < rows; i++) {
                    p.setInt(1, i);
                    p.setString(2, "n" + i);
                    p.executeUpdate();
                }
            }
            c.commit();
        }
        String[] kinds = {"query", "prepared", "change", "transaction", "define"};
        ExecutorService pool = Executors.newFixedThreadPool(kinds.length);
        try {
            for (int round = 0; round < 10; round++) {
                final int r = round;
                Connection c = DriverManager.getConnection(url(dir));
                CountDownLatch go = new CountDownLatch(1);
                List<Future<String>> workers = new ArrayList<>();
                for (String kind : kinds) {
                    workers.add(pool.submit(() -> {
                        go.await();
                        try {
                            for (int k = 0; k < 40; k++) {
                                workOn(c, kind, r, k);
                            }
                            return "done";
                        } catch (SQLException e) {
                            return c.isClosed() && endedByClose(e) ? "closed"
                                                                  : kind + ": " + e.getSQLState() + " " + e.getMessage();
                        }
                    }));
                }
                go.countDown();
                Thread.sleep(3L * round);
                c.close();
                for (Future<String> worker : workers) {
                    String answer = worker.get(120, java.util.concurrent.TimeUnit.SECONDS);
                    check(answer.equals("done") || answer.equals("closed"), "a worker of a shared connection: " + answer);
                }
            }
        } finally {
            pool.shutdownNow();
        }
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            checkEq(1, s.executeUpdate("INSERT INTO WORKED (ID, NAME) VALUES (-1, 'after')"), "a commit after the rounds");
            try (ResultSet r = s.executeQuery("SELECT COUNT(*) FROM WORKED WHERE NAME <> 'b' AND ID >= 0")) {
                check(r.next(), "a count");
                checkEq(rows, r.getInt(1), "committed rows after the rounds");
            }
        }
    }

    // close() is a no-op on a closed object, also when another thread closes
    // it at the same moment: two threads close one statement, cancel it and
    // close its connection, rounds after rounds, and none of them may fail.
    static void closesOnTwoThreads(Path dir) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(3);
        List<String> failures = Collections.synchronizedList(new ArrayList<>());
        try {
            for (int round = 0; round < 5000 && failures.isEmpty(); round++) {
                Connection c = DriverManager.getConnection(url(dir));
                Statement s = c.createStatement();
                CountDownLatch go = new CountDownLatch(1);
                List<Checks.Action> closers = List.of(() -> { s.close(); return null; },
                                                      () -> { s.cancel(); s.close(); return null; },
                                                      () -> { c.close(); return null; });
                List<Future<String>> ends = new ArrayList<>();
                for (Checks.Action closer : closers) {
                    ends.add(pool.submit(() -> {
                        go.await();
                        return failure(closer);
                    }));
                }
                go.countDown();
                for (Future<String> end : ends) {
                    String answer = end.get(60, java.util.concurrent.TimeUnit.SECONDS);
                    if (!answer.equals("none: null")) {
                        failures.add("round " + round + ": " + answer);
                    }
                }
                c.close();
                check(s.isClosed() && c.isClosed(), "statement and connection closed");
            }
        } finally {
            pool.shutdownNow();
        }
        checkEq(List.of(), failures, "closes on two threads");
    }

    // What a call meets when its connection closes under it: the connection,
    // statement or result set closed (888 for a peer already let go), or its
    // run cancelled.
    private static boolean endedByClose(SQLException e) {
        return Arrays.asList("08003", "HY010", "24000", "HY008").contains(e.getSQLState()) || e.getErrorCode() == 888;
    }

    private static void workOn(Connection c, String kind, int round, int k) throws SQLException {
        switch (kind) {
            case "query":
                try (Statement s = c.createStatement();
                     ResultSet r = s.executeQuery("SELECT COUNT(*) FROM WORKED X1, WORKED X2 WHERE X1.ID < 20 AND X2.NAME > X1.NAME")) {
                    r.next();
                }
                break;
            case "prepared":
                try (PreparedStatement p = c.prepareStatement("SELECT ID, NAME FROM WORKED WHERE ID > ?")) {
                    p.setInt(1, k * 40);
                    try (ResultSet r = p.executeQuery()) {
                        while (r.next()) {
                            r.getString(2);
                        }
                    }
                }
                break;
            case "change":
                try (Statement s = c.createStatement()) {
                    s.addBatch("INSERT INTO WORKED (ID, NAME) VALUES (1, 'b')");
                    s.addBatch("DELETE FROM WORKED WHERE ID = 1 AND NAME = 'b'");
                    s.executeBatch();
                }
                break;
            case "transaction":
                c.setAutoCommit(k % 2 == 0);
                try {
                    if (k % 3 == 0) {
                        c.commit();
                    } else {
                        c.rollback();
                    }
                } catch (SQLException e) {
                    if (!"25000".equals(e.getSQLState())) {
                        throw e;  // 25000: auto-commit is on (this worker's or another's switch), nothing to end
                    }
                }
                break;
            default:
                try (Statement s = c.createStatement()) {
                    s.executeUpdate("CREATE TABLE D" + round + "_" + k + " (A INTEGER)");
                    s.executeUpdate("DROP TABLE D" + round + "_" + k);
                }
                break;
        }
    }

    // A log whose header says it holds blocks that never reached the disk: the
    // directory needs recovery until recover has looked at it and cleared it.
    static void dirtyRecoveryFile(Path dir) throws Exception {
        byte[] header = new byte[32];
        Arrays.fill(header, 0, 24, (byte) 0xFF);
        header[31] = 64;  // a log of 64 bytes, of which none is there
        Files.write(dir.resolve("sql00001.rcv"), header);
        for (int i = 0; i < 2; i++) {
            String refused = failure(() -> DriverManager.getConnection(url(dir)));
            check(refused.startsWith("810 "), "connect " + i + " to a directory needing recovery: " + refused);
        }
        Driver driver = (Driver) DriverManager.getDriver(url(dir));
        check(driver.recover(url(dir)), "recover");
        try (Connection c = DriverManager.getConnection(url(dir))) {
            check(!c.isClosed(), "connect after recover");
        }
    }

    static void pageCache(Path dir) throws SQLException {
        // The test runs with -Dlomasql.pageCacheKB=5000, which the first connect applied.
        checkEq(5000, SQL.getPageCacheKB(), "bound from the system property");
        int[][] bounds = {{1, 256}, {-5, 256}, {1001, 1004}, {4096, 4096}};
        for (int[] b : bounds) {
            SQL.setPageCacheKB(b[0]);
            checkEq(b[1], SQL.getPageCacheKB(), "bound asked as " + b[0]);
        }
        // Tables several times the smallest bound are written, changed and
        // read the same through it.
        SQL.setPageCacheKB(256);
        try (Connection c = DriverManager.getConnection(url(dir)); Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE PC (N INTEGER INDEX, W CHAR(200))");
            c.setAutoCommit(false);
            try (PreparedStatement p = c.prepareStatement("INSERT INTO PC (N, W) VALUES (?, ?)")) {
                for (int n = 0; n < 4000; n++) {
                    p.setInt(1, n);
                    p.setString(2, "row " + n);
                    p.executeUpdate();
                }
            }
            c.commit();
            checkEq(4000, s.executeUpdate("UPDATE PC SET N = N + 1"), "rows changed");
            c.commit();
            try (ResultSet r = s.executeQuery("SELECT COUNT(*), SUM(N) FROM PC")) {
                check(r.next(), "one row");
                checkEq(4000, r.getInt(1), "count");
                checkEq(8002000L, r.getLong(2), "sum");
            }
            try (PreparedStatement p = c.prepareStatement("SELECT W FROM PC WHERE N = ?")) {
                for (int n = 1; n <= 4000; n += 397) {
                    p.setInt(1, n);
                    try (ResultSet r = p.executeQuery()) {
                        check(r.next(), "key " + n);
                        checkEq("row " + (n - 1), r.getString(1).trim(), "row of key " + n);
                    }
                }
            }
        } finally {
            SQL.setPageCacheKB(5000);
        }
    }

    static void deleteTree(Path dir) throws IOException {
        try (var paths = Files.walk(dir)) {
            paths.sorted((a, b) -> b.compareTo(a)).forEach(p -> p.toFile().delete());
        }
    }
}
