// The ResultSet natives over values of every type, from a real JVM over the
// test copy of liblomasql: every getter of every value (the engine's forms:
// number getters keep the low bits, dates and times only from their own
// kinds, NULL and empty values read as empty with wasNull), the same values
// through java.sql (range checks with 22003, getBoolean true for every
// non-zero number), the errors that stay pending until close, the result
// set's metadata, and heap compaction between every call. Exits non-zero on
// failure.
package com.loma.sql;

import java.sql.SQLException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;
import static com.loma.sql.Checks.failure;

public class JdbcResultsTest {
    interface Getter {
        Object get(ResultSet rs, int column) throws SQLException;
    }

    static final String[] GETTERS = {"getString", "getInt", "getLong", "getDouble", "getFloat", "getBoolean",
        "getByte", "getShort", "getBytes", "getDate", "getTime", "getTimestamp"};

    static Object call(String getter, ResultSet rs, int column) throws SQLException {
        switch (getter) {
            case "getString": return rs.getString(column);
            case "getInt": return rs.getInt(column);
            case "getLong": return rs.getLong(column);
            case "getDouble": return rs.getDouble(column);
            case "getFloat": return rs.getFloat(column);
            case "getBoolean": return rs.getBoolean(column);
            case "getByte": return rs.getByte(column);
            case "getShort": return rs.getShort(column);
            case "getBytes": {
                byte[] b = rs.getBytes(column);
                return b == null ? null : Arrays.toString(b);
            }
            case "getDate": return rs.getDate(column);
            case "getTime": return rs.getTime(column);
            case "getTimestamp": return rs.getTimestamp(column);
            default: throw new IllegalArgumentException(getter);
        }
    }

    static final String NULLS = "|0|0|0.0|0.0|false|0|0|null|null|null|null";

    // Per row, per column (I N F C D T TS B X): the answers of GETTERS in
    // order, "*" for an answer not checked; then whether wasNull is set.
    static final Object[][] VALUES = {
        // ordinary values
        {0, "I", "42|42|42|42.0|42.0|true|42|42|[52, 50]|null|null|null", false},
        {0, "N", "-5.5|-6|-6|-5.5|-5.5|true|-6|-6|[45, 53, 46, 53]|null|null|null", false},
        {0, "F", "2.75|2|2|2.75|2.75|true|2|2|[50, 46, 55, 53]|null|null|null", false},
        {0, "C", "M\u00fcller|0|0|0.0|0.0|false|0|0|[77, -127, 108, 108, 101, 114]|null|null|null", false},
        {0, "D", "17.05.1980|0|0|0.0|0.0|false|0|0|*|1980-05-17|null|null", false},
        {0, "T", "13:45:30|0|0|0.0|0.0|false|0|0|*|null|13:45:30|null", false},
        {0, "TS", "2020-02-29 23:59:58|0|0|0.0|0.0|false|0|0|*|2020-02-29|null|2020-02-29 23:59:58.0", false},
        {0, "B", "1|1|1|0.0|0.0|true|1|1|[49]|null|null|null", false},
        {0, "X", "01FF|0|0|0.0|0.0|false|0|0|[1, -1]|null|null|null", false},
        // NULLs of every type, the empty text and the empty binary value
        {1, "I", NULLS, true}, {1, "N", NULLS, true}, {1, "F", NULLS, true}, {1, "C", NULLS, true},
        {1, "D", NULLS, true}, {1, "T", NULLS, true}, {1, "TS", NULLS, true}, {1, "B", NULLS, true},
        {1, "X", NULLS, true},
        // edges: low bits of the number getters, a text's leading integer
        {2, "I", "256|256|256|256.0|256.0|false|0|256|[50, 53, 54]|null|null|null", false},
        {2, "N", "3000000000|*|3000000000|3.0E9|3.0E9|*|*|*|*|null|null|null", false},
        {2, "F", "-70000.75|-70000|-70000|-70000.75|-70000.75|true|-112|-4464|*|null|null|null", false},
        {2, "C", " -123abc|-123|-123|0.0|0.0|true|-123|-123|*|null|null|null", false},
        {2, "D", "01.01.1900|*|*|*|*|*|*|*|*|1900-01-01|null|null", false},
        {2, "T", "00:00:00|*|*|*|*|*|*|*|*|null|00:00:00|null", false},
        {2, "TS", "1970-01-01 00:00:01|*|*|*|*|*|*|*|*|1970-01-01|null|1970-01-01 00:00:01.0", false},
        {2, "B", "0|0|0|0.0|0.0|false|0|0|[48]|null|null|null", false},
        {2, "X", "00207F|0|0|0.0|0.0|false|0|0|[0, 32, 127]|null|null|null", false},
        {2, "V", "70000|70000|70000|70000.0|70000.0|true|112|4464|*|null|null|null", false},
    };

    static final String[] COLUMNS = {"I", "N", "F", "C", "D", "T", "TS", "B", "X", "V"};

    static int columnOf(String name) {
        return Arrays.asList(COLUMNS).indexOf(name) + 1;
    }

    static String text(Object value) {
        return value == null ? "null" : value.toString();
    }

    static void everyGetterOfEveryValue() throws Exception {
        ResultSet rs = new ResultSet(JdbcProbe.newValueResultSet());
        int row = -1;
        for (Object[] v : VALUES) {
            int wanted = (Integer) v[0];
            while (row < wanted) {
                SQL.gcN();  // values must survive the heap moving under them
                check(rs.next(), "row " + (row + 1));
                row++;
            }
            String column = (String) v[1];
            String[] expected = ((String) v[2]).split("\\|", -1);
            for (int g = 0; g < GETTERS.length; g++) {
                String what = "row " + row + " " + column + " " + GETTERS[g];
                Object got = call(GETTERS[g], rs, columnOf(column));
                if (!expected[g].equals("*")) {
                    checkEq(expected[g], text(got), what);
                }
                checkEq(v[3], rs.wasNull(), what + " wasNull");
                SQL.gcN();
            }
        }
        check(!rs.next(), "three rows");
        checkEq(0, rs.getRowCount(), "no rows left");
        rs.release();
    }

    static void missingValuesAndBadColumnsReportedOnce() throws Exception {
        ResultSet rs = new ResultSet(JdbcProbe.newValueResultSet());
        String before = "-159 42W13 invalid column number 1 [-159]";
        checkEq(before, failure(() -> rs.getInt(1)), "a getter before the first row");
        check(rs.next(), "first row");
        checkEq("none: -6", failure(() -> rs.getInt(2)), "an error is reported once: the next getter answers");
        rs.close();
        rs.release();

        ResultSet fresh = new ResultSet(JdbcProbe.newValueResultSet());
        fresh.next();
        String missing = "-134 0A000 expression evaluates to NULL, column number 10 [-134]";
        checkEq(missing, failure(() -> fresh.getString(10)), "a slot without a value");
        checkEq(true, fresh.wasNull(), "a missing value reads as NULL");
        checkEq("none: 42", failure(() -> fresh.getInt(1)), "not thrown again by the next getter");
        fresh.close();
        checkEq(false, fresh.next(), "a closed result set has no rows");
        checkEq("-159 42W13 invalid column number 1 [-159]", failure(() -> fresh.getInt(1)), "after close");
        fresh.release();

        ResultSet columns = new ResultSet(JdbcProbe.newValueResultSet());
        columns.next();
        for (int bad : new int[] {0, 11, -1}) {
            String f = failure(() -> columns.getLong(bad));
            check(f.startsWith("-159 42W13 invalid column number "), "column " + bad + ": " + f);
        }
        columns.release();
        checkEq("888 HY000 invalid object [888]", failure(() -> columns.getInt(1)), "a released result set");

        ResultSet names = new ResultSet(JdbcProbe.newValueResultSet());
        checkEq(7, names.findColumn("ts"), "findColumn in any letter case");
        checkEq("805 HY009 invalid argument [805]", failure(() -> names.findColumn(null)), "null name");
        checkEq("-134 0A000 not implemented [-134]", failure(() -> names.getBinaryStream(1)), "streams");
        String unknown = "-143 52003 invalid column name NOPE [-143]";
        checkEq(unknown, failure(() -> names.findColumn("NOPE")), "unknown name");
        names.next();
        checkEq("none: 42", failure(() -> names.getInt(1)), "a getter after a failed findColumn answers");
        names.release();
    }

    static void typesAndMetaData() throws Exception {
        ResultSet rs = new ResultSet(JdbcProbe.newValueResultSet());
        java.sql.ResultSetMetaData md = rs.metaData();
        checkEq(10, md.getColumnCount(), "column count");
        // name, java.sql.Types, type name, precision (the type's length, as
        // the ResultSet peer gives it), java.sql precision (the length of the
        // longest value's text where the type keeps no length), scale,
        // display size, signed
        Object[][] columns = {
            {"I", 4, "INTEGER", 10, 10, 0, 10, true}, {"N", 2, "NUMERIC", 15, 15, 4, 20, true},
            {"F", 8, "FLOAT", 0, 20, 0, 20, true}, {"C", 1, "CHAR", 255, 255, 0, 255, false},
            {"D", 91, "DATE", 0, 10, 0, 10, false}, {"T", 92, "TIME", 0, 8, 0, 8, false},
            {"TS", 93, "TIMESTAMP", 0, 19, 0, 19, false}, {"B", -7, "BIT", 0, 1, 0, 1, false},
            {"X", -2, "BINARY", 255, 255, 0, 255, false}, {"V", 4, "INTEGER", 5, 5, 0, 10, true},
        };
        for (int i = 0; i < columns.length; i++) {
            Object[] c = columns[i];
            int n = i + 1;
            checkEq(c[0], md.getColumnName(n), "name " + n);
            checkEq(c[0], md.getColumnLabel(n), "label " + n);
            checkEq(c[1], md.getColumnType(n), "type " + n);
            checkEq(c[1], rs.getType(n), "ResultSet type " + n);
            checkEq(c[2], md.getColumnTypeName(n), "type name " + n);
            checkEq(c[4], md.getPrecision(n), "precision " + n);
            checkEq(c[3], rs.getPrecision(n), "ResultSet precision " + n);
            checkEq(c[5], md.getScale(n), "scale " + n);
            checkEq(c[6], md.getColumnDisplaySize(n), "display size " + n);
            checkEq(c[7], md.isSigned(n), "signed " + n);
            checkEq(java.sql.ResultSetMetaData.columnNullable, md.isNullable(n), "nullable " + n);
        }
        for (int bad : new int[] {0, 11, -1}) {
            checkEq("", md.getColumnName(bad), "no name " + bad);
            checkEq(0, md.getColumnType(bad), "no type " + bad);
            checkEq(0, rs.getType(bad), "ResultSet: no type " + bad);
            checkEq(true, md.isReadOnly(bad), "no column is read-only " + bad);
            checkEq(java.sql.ResultSetMetaData.columnNoNulls, md.isNullable(bad), "no nullability " + bad);
        }
        rs.close();
        checkEq(0, md.getColumnCount(), "a closed result set describes nothing");
        rs.release();
        checkEq("888 HY000 invalid object [888]", failure(md::getColumnCount), "metadata of a destroyed result set");
    }

    static void throughJavaSql() throws Exception {
        java.sql.ResultSet rs = new JdbcResultSet(new ResultSet(JdbcProbe.newValueResultSet()), null,
                                                  java.sql.ResultSet.TYPE_SCROLL_INSENSITIVE, 0);
        check(rs.absolute(3), "absolute(3)");
        checkEq(true, rs.getBoolean(1), "getBoolean of 256 is true");
        checkEq(false, rs.getBoolean(8), "getBoolean of BIT 0");
        checkEq((short) 256, rs.getShort(1), "getShort of 256");
        checkEq("22003", Checks.stateOf(() -> rs.getByte(1)), "getByte of 256");
        checkEq("22003", Checks.stateOf(() -> rs.getShort(10)), "getShort of 70000");
        checkEq("22003", Checks.stateOf(() -> rs.getInt(2)), "getInt of 3000000000");
        checkEq(3000000000L, rs.getLong(2), "getLong of 3000000000");
        check(rs.absolute(1), "absolute(1): nothing was released");
        checkEq(true, rs.getBoolean(2), "getBoolean of -5.5");
        checkEq("M\u00fcller", rs.getString("c"), "getString by label");
        check(rs.relative(1), "relative(1)");
        checkEq(null, rs.getString(1), "NULL reads as null");
        checkEq(true, rs.wasNull(), "wasNull");
        check(!rs.relative(5), "beyond the last row");
        rs.close();
    }

    static java.sql.ResultSet viaPeer() {
        return new JdbcResultSet(new ResultSet(JdbcProbe.newValueResultSet()), null);
    }

    static java.sql.ResultSet viaCopy() {
        return new JdbcResultSet(new CopiedRows(new ResultSet(JdbcProbe.newValueResultSet())), null);
    }

    interface Spoil {
        Object on(java.sql.ResultSet rs) throws Exception;
    }

    // Rows copied into Java answer as the peer's getters do: every getter of
    // every value, NULLs, the slot without a value (whose error is thrown
    // once, the next getter answering for itself), and the errors of bad
    // columns and names.
    static void copiedRowsAnswerAsThePeer() throws Exception {
        CopiedRows rows = new CopiedRows(new ResultSet(JdbcProbe.newValueResultSet()));
        check(rows.next(), "a first row");
        checkEq(10, rows.copiedColumns(), "the first row is copied");
        checkEq("M\u00fcller", rows.getString(4), "non-ASCII text from the copy");
        checkEq(false, rows.wasNull(), "wasNull from the copy");
        rows.release();
        checkEq("888 HY000 invalid object [888]", failure(() -> rows.getString(4)), "a released peer");

        GetterAnswers.checkSame(GetterAnswers.ofAll(viaPeer()), GetterAnswers.ofAll(viaCopy()), "every getter");

        Spoil[] spoils = {
            rs -> rs.getLong(0), rs -> rs.getString(11), rs -> rs.findColumn("NOPE"), rs -> rs.getDouble(-1),
            rs -> rs.getString(10) /* no value in the second row */,
        };
        for (int i = 0; i < spoils.length; i++) {
            java.sql.ResultSet peer = viaPeer();
            java.sql.ResultSet copy = viaCopy();
            List<String> expected = new ArrayList<>();
            List<String> actual = new ArrayList<>();
            for (java.sql.ResultSet rs : new java.sql.ResultSet[] {peer, copy}) {
                List<String> out = rs == peer ? expected : actual;
                rs.next();
                out.add(GetterAnswers.answer(rs, "getLong", 1));
                if (i == spoils.length - 1) {
                    rs.next();
                }
                Spoil spoil = spoils[i];
                out.add(failure(() -> spoil.on(rs)));
                out.add(GetterAnswers.answer(rs, "getString", 4));
                out.add(GetterAnswers.answer(rs, "getLong", 1));
                out.add(failure(rs::next));
                out.add(GetterAnswers.answer(rs, "getString", 1));
                out.add(GetterAnswers.answer(rs, "getInt", 2));
                rs.close();
            }
            GetterAnswers.checkSame(expected, actual, "pending error " + i);
            check(!expected.get(2).contains("["), "the error is reported once " + i + ": " + expected.get(2));
        }
    }

    public static void main(String[] args) throws Exception {
        everyGetterOfEveryValue();
        missingValuesAndBadColumnsReportedOnce();
        typesAndMetaData();
        throughJavaSql();
        copiedRowsAnswerAsThePeer();
        Checks.finish("JdbcResultsTest");
    }
}
