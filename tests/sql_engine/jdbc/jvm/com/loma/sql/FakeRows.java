// Rows for JdbcResultSet with the engine's cursor rules and value forms: the
// forward cursor drops each row it leaves, setCurrent switches to positioning
// among the rows left, NULL and empty text read as empty with was-null set,
// getLong rounds a NUMERIC half away from zero.
package com.loma.sql;

import java.math.BigDecimal;
import java.math.RoundingMode;
import java.sql.SQLException;
import java.sql.Types;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

final class FakeRows implements RowSource {
    private final int[] types;
    private final String[] names;
    private final List<Object[]> left = new ArrayList<>();
    private int state = 1;           // 1 before the first row, 2 on a row, 3 after
    private int current;             // index in left while on a row
    private boolean arrayMode;
    private boolean wasNull;
    int released;                    // how often Java let go
    int nameLookups;                 // how often Java asked for a column by name

    FakeRows(String[] names, int[] types, Object[]... rows) {
        this.names = names;
        this.types = types;
        left.addAll(Arrays.asList(rows));
    }

    @Override
    public boolean next() {
        if (arrayMode) {
            return false;
        }
        if (state == 1) {
            state = left.isEmpty() ? 3 : 2;
        } else if (state == 2) {
            left.remove(0);
            state = left.isEmpty() ? 3 : 2;
        } else {
            return false;
        }
        current = 0;
        return state == 2;
    }

    @Override
    public boolean setCurrent(int row) {
        arrayMode = true;
        if (row < 0 || row >= left.size()) {
            state = 3;
            return false;
        }
        state = 2;
        current = row;
        return true;
    }

    @Override
    public int getRowCount() {
        return left.size();
    }

    @Override
    public boolean wasNull() {
        return wasNull;
    }

    @Override
    public int findColumn(String name) throws SQLException {
        nameLookups++;
        for (int i = 0; i < names.length; i++) {
            if (names[i].equalsIgnoreCase(name)) {
                return i + 1;
            }
        }
        throw new SQLException("invalid column name " + name + " [-143]", "52003", -143);
    }

    private Object value(int column) throws SQLException {
        wasNull = false;
        if (column < 1 || column > types.length || state != 2) {
            throw new SQLException("invalid column number " + column + " [-159]", "42W13", -159);
        }
        Object v = left.get(current)[column - 1];
        wasNull = v == null || "".equals(v);
        return v;
    }

    @Override
    public String getString(int column) throws SQLException {
        Object v = value(column);
        return v == null ? "" : v.toString();
    }

    @Override
    public long getLong(int column) throws SQLException {
        Object v = value(column);
        if (v instanceof BigDecimal) {
            return ((BigDecimal) v).setScale(0, RoundingMode.HALF_UP).longValueExact();
        }
        if (v instanceof Number) {
            return ((Number) v).longValue();
        }
        if (v instanceof Boolean) {
            return (Boolean) v ? 1 : 0;
        }
        return 0;
    }

    @Override
    public double getDouble(int column) throws SQLException {
        Object v = value(column);
        if (v instanceof Number) {
            return ((Number) v).doubleValue();
        }
        if (v instanceof Boolean) {
            return (Boolean) v ? 1 : 0;
        }
        return 0;
    }

    @Override
    public byte[] getBytes(int column) throws SQLException {
        Object v = value(column);
        return v instanceof byte[] ? (byte[]) v : v == null ? null : v.toString().getBytes();
    }

    @Override
    public java.sql.Date getDate(int column) throws SQLException {
        Object v = value(column);
        return v instanceof java.sql.Date ? (java.sql.Date) v : null;
    }

    @Override
    public java.sql.Time getTime(int column) throws SQLException {
        Object v = value(column);
        return v instanceof java.sql.Time ? (java.sql.Time) v : null;
    }

    @Override
    public java.sql.Timestamp getTimestamp(int column) throws SQLException {
        Object v = value(column);
        return v instanceof java.sql.Timestamp ? (java.sql.Timestamp) v : null;
    }

    @Override
    public int getType(int column) {
        return column >= 1 && column <= types.length ? types[column - 1] : 0;
    }

    @Override public int getPrecision(int column) { return 0; }
    @Override public int getScale(int column) { return 0; }

    @Override
    public void close() {
        left.clear();
        state = 0;
    }

    @Override
    public java.sql.ResultSetMetaData metaData() {
        return CatalogRows.TypedColumns.text(names);
    }

    @Override
    public void release() {
        released++;
    }

    /** One column of one type with one value a row. */
    static FakeRows column(int type, Object... values) {
        Object[][] rows = new Object[values.length][];
        for (int i = 0; i < values.length; i++) {
            rows[i] = new Object[] {values[i]};
        }
        return new FakeRows(new String[] {"V"}, new int[] {type}, rows);
    }

    static FakeRows numbers(int count) {
        Object[] values = new Object[count];
        for (int i = 0; i < count; i++) {
            values[i] = i + 1;
        }
        return column(Types.INTEGER, values);
    }
}
