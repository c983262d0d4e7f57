// What a java.sql result set answers when every getter reads every column:
// per row, per column, per getter the value's text (or the failure) and
// wasNull after it. Two result sets over the same rows must give the same
// transcript, whichever way each reads its rows.
package com.loma.sql;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

final class GetterAnswers {
    private GetterAnswers() {}

    static final String[] GETTERS = {"getString", "getInt", "getLong", "getShort", "getByte", "getDouble",
        "getFloat", "getBoolean", "getBigDecimal", "getBytes", "getDate", "getTime", "getTimestamp", "getObject",
        "getObject(String)", "getObject(Long)", "getString(label)", "getLong(label)"};

    static Object call(java.sql.ResultSet rs, String getter, int column) throws Exception {
        switch (getter) {
            case "getString": return rs.getString(column);
            case "getInt": return rs.getInt(column);
            case "getLong": return rs.getLong(column);
            case "getShort": return rs.getShort(column);
            case "getByte": return rs.getByte(column);
            case "getDouble": return rs.getDouble(column);
            case "getFloat": return rs.getFloat(column);
            case "getBoolean": return rs.getBoolean(column);
            case "getBigDecimal": {
                BigDecimal d = rs.getBigDecimal(column);
                return d == null ? null : d.toPlainString();
            }
            case "getBytes": {
                byte[] b = rs.getBytes(column);
                return b == null ? null : Arrays.toString(b);
            }
            case "getDate": return rs.getDate(column);
            case "getTime": return rs.getTime(column);
            case "getTimestamp": return rs.getTimestamp(column);
            case "getObject": {
                Object o = rs.getObject(column);
                return o == null ? null : o.getClass().getSimpleName() + ":" + (o instanceof byte[] ? Arrays.toString((byte[]) o) : o);
            }
            case "getObject(String)": return rs.getObject(column, String.class);
            case "getObject(Long)": return rs.getObject(column, Long.class);
            case "getString(label)": return rs.getString(rs.getMetaData().getColumnLabel(column));
            case "getLong(label)": return rs.getLong(rs.getMetaData().getColumnLabel(column));
            default: throw new IllegalArgumentException(getter);
        }
    }

    /** The answer of one getter and wasNull after it. */
    static String answer(java.sql.ResultSet rs, String getter, int column) {
        String value = Checks.failure(() -> call(rs, getter, column));
        return getter + "(" + column + ") " + value + " null=" + Checks.failure(rs::wasNull);
    }

    /**
     * Every row: each getter over the columns, then the columns in turn with
     * getLong and getString together (wasNull after each), then the end.
     */
    static List<String> ofAll(java.sql.ResultSet rs) throws Exception {
        int columns = rs.getMetaData().getColumnCount();
        List<String> out = new ArrayList<>();
        int row = 0;
        while (rs.next()) {
            row++;
            for (String getter : GETTERS) {
                for (int c = 1; c <= columns; c++) {
                    out.add(row + " " + answer(rs, getter, c));
                }
            }
            for (int c = columns; c >= 1; c--) {
                out.add(row + " " + answer(rs, "getLong", c));
                out.add(row + " " + answer(rs, "getString", c));
            }
        }
        out.add("rows " + row + " next " + Checks.failure(rs::next));
        out.add("past the end: " + answer(rs, "getString", 1) + " " + answer(rs, "getLong", 1) + " last "
            + Checks.failure(rs::isLast) + " after " + Checks.failure(rs::isAfterLast) + " row "
            + Checks.failure(rs::getRow) + " first " + Checks.failure(rs::first));
        return out;
    }

    /** Checks two transcripts line by line (the first difference is enough). */
    static void checkSame(List<String> expected, List<String> actual, String what) {
        for (int i = 0; i < Math.max(expected.size(), actual.size()); i++) {
            String e = i < expected.size() ? expected.get(i) : "(none)";
            String a = i < actual.size() ? actual.get(i) : "(none)";
            if (!e.equals(a)) {
                Checks.checkEq(e, a, what + " line " + i);
                return;
            }
        }
    }
}
