// The rows of a catalog answer held in Java: DatabaseMetaData reads the
// engine's catalog table whole into them and then narrows, completes and
// orders them to the JDBC column layout of its method (patterns the engine
// does not apply, the columns JDBC 4.2 names, names as they are stored).
// Values are String, Integer, Short, Boolean or null; the column types are
// java.sql.Types codes.
package com.loma.sql;

import java.sql.SQLException;
import java.sql.Types;
import java.util.ArrayList;
import java.util.List;

final class CatalogRows implements RowSource {
    final String[] columns;
    final int[] types;
    final List<Object[]> rows;
    private int current = -1;   // index into rows of the current row; rows.size(): after the last
    private boolean lastNull;

    CatalogRows(String[] columns, int[] types, List<Object[]> rows) {
        this.columns = columns.clone();
        this.types = types.clone();
        this.rows = rows;
    }

    /** The whole answer of a catalog peer (its handle; 0: none), the peer let go afterwards. */
    static CatalogRows read(int handle, String... fallbackColumns) throws SQLException {
        List<Object[]> rows = new ArrayList<>();
        if (handle == 0) {
            return new CatalogRows(fallbackColumns, TypedColumns.textKinds(fallbackColumns.length), rows);
        }
        RowSource source = new CopiedRows(new ResultSet(handle));
        try {
            java.sql.ResultSetMetaData md = source.metaData();
            int n = md.getColumnCount();
            String[] columns = new String[n];
            int[] types = new int[n];
            for (int i = 0; i < n; i++) {
                columns[i] = md.getColumnLabel(i + 1);
                types[i] = md.getColumnType(i + 1);
            }
            while (source.next()) {
                Object[] row = new Object[n];
                for (int i = 0; i < n; i++) {
                    row[i] = valueOf(source, i + 1, types[i]);
                }
                rows.add(row);
            }
            return new CatalogRows(columns, types, rows);
        } finally {
            source.closeAndRelease();
        }
    }

    private static Object valueOf(RowSource source, int column, int type) throws SQLException {
        switch (type) {
            case Types.INTEGER:
            case Types.SMALLINT:
            case Types.TINYINT: {
                long v = source.getLong(column);
                return source.wasNull() ? null : (Object) (int) v;
            }
            case Types.BIT:
            case Types.BOOLEAN: {
                long v = source.getLong(column);
                return source.wasNull() ? null : (Object) (v != 0);
            }
            default: {
                String v = source.getString(column);
                return v == null || source.wasNull() ? null : v;
            }
        }
    }

    /** 0-based position of a column; -1 when there is none. */
    int at(String name) {
        for (int i = 0; i < columns.length; i++) {
            if (columns[i].equalsIgnoreCase(name)) {
                return i;
            }
        }
        return -1;
    }

    /**
     * The rows laid out as the named columns (each "NAME" or "NAME:type"
     * with a java.sql.Types code): a column this answer has is taken over,
     * any other is null in every row.
     */
    CatalogRows laidOutAs(String... layout) {
        String[] names = new String[layout.length];
        int[] kinds = new int[layout.length];
        int[] from = new int[layout.length];
        for (int i = 0; i < layout.length; i++) {
            int colon = layout[i].indexOf(':');
            names[i] = colon < 0 ? layout[i] : layout[i].substring(0, colon);
            from[i] = at(names[i]);
            kinds[i] = colon >= 0 ? Integer.parseInt(layout[i].substring(colon + 1))
                : from[i] >= 0 ? types[from[i]] : Types.VARCHAR;
        }
        List<Object[]> out = new ArrayList<>(rows.size());
        for (Object[] row : rows) {
            Object[] laid = new Object[layout.length];
            for (int i = 0; i < layout.length; i++) {
                laid[i] = from[i] >= 0 ? row[from[i]] : null;
            }
            out.add(laid);
        }
        return new CatalogRows(names, kinds, out);
    }

    /** Whether text matches a LIKE pattern ('%', '_', escaped by '\\'), without regard to case; null matches all. */
    static boolean like(String pattern, String text) {
        if (pattern == null) {
            return true;
        }
        if (text == null) {
            return false;
        }
        StringBuilder regex = new StringBuilder();
        for (int i = 0; i < pattern.length(); i++) {
            char c = pattern.charAt(i);
            if (c == '\\' && i + 1 < pattern.length()) {
                regex.append(java.util.regex.Pattern.quote(String.valueOf(pattern.charAt(++i))));
            } else if (c == '%') {
                regex.append(".*");
            } else if (c == '_') {
                regex.append('.');
            } else {
                regex.append(java.util.regex.Pattern.quote(String.valueOf(c)));
            }
        }
        return java.util.regex.Pattern.compile(regex.toString(), java.util.regex.Pattern.CASE_INSENSITIVE
                                               | java.util.regex.Pattern.DOTALL).matcher(text.trim()).matches();
    }

    private Object value(int column) throws SQLException {
        if (current < 0 || current >= rows.size()) {
            throw SqlErrors.of("no current row (column " + column + ")", "24000");
        }
        if (column < 1 || column > columns.length) {
            throw SqlErrors.of("invalid column number " + column, "42S22");
        }
        Object v = rows.get(current)[column - 1];
        lastNull = v == null;
        return v;
    }

    @Override
    public boolean next() {
        if (current < rows.size()) {
            current++;
        }
        return current < rows.size();
    }

    @Override
    public boolean setCurrent(int row) {
        current = Math.max(0, Math.min(row, rows.size()));
        return current < rows.size();
    }

    @Override
    public int getRowCount() {
        return rows.size() - Math.max(current, 0);
    }

    @Override
    public boolean wasNull() {
        return lastNull;
    }

    @Override
    public int findColumn(String name) throws SQLException {
        int i = at(name);
        if (i < 0) {
            throw SqlErrors.of("invalid column name " + name, "42S22");
        }
        return i + 1;
    }

    @Override
    public String getString(int column) throws SQLException {
        Object v = value(column);
        return v == null ? null : v.toString();
    }

    @Override
    public long getLong(int column) throws SQLException {
        Object v = value(column);
        if (v == null) {
            return 0;
        }
        if (v instanceof Number) {
            return ((Number) v).longValue();
        }
        if (v instanceof Boolean) {
            return (Boolean) v ? 1 : 0;
        }
        return TextNumbers.wholeOf((String) v);
    }

    @Override
    public double getDouble(int column) throws SQLException {
        Object v = value(column);
        return v == null ? 0 : v instanceof String ? TextNumbers.doubleOf((String) v) : getLong(column);
    }

    private SQLException noConversion(int column, String what) {
        return SqlErrors.of("column " + column + " of a catalog answer is no " + what, "22018");
    }

    @Override public byte[] getBytes(int column) throws SQLException { throw noConversion(column, "binary value"); }
    @Override public java.sql.Date getDate(int column) throws SQLException { throw noConversion(column, "date"); }
    @Override public java.sql.Time getTime(int column) throws SQLException { throw noConversion(column, "time"); }

    @Override
    public java.sql.Timestamp getTimestamp(int column) throws SQLException {
        throw noConversion(column, "timestamp");
    }

    @Override
    public int getType(int column) {
        return column >= 1 && column <= types.length ? types[column - 1] : 0;
    }

    @Override public int getPrecision(int column) { return 0; }
    @Override public int getScale(int column) { return 0; }
    @Override public void close() { current = rows.size(); }
    @Override public void release() {}

    @Override
    public java.sql.ResultSetMetaData metaData() {
        return new TypedColumns(columns, types);
    }

    /** Metadata of the named columns with their types. */
    public static final class TypedColumns implements java.sql.ResultSetMetaData {
        private final String[] names;
        private final int[] kinds;

        TypedColumns(String[] names, int[] kinds) {
            this.names = names;
            this.kinds = kinds;
        }

        /** Metadata of text columns known by name only. */
        static TypedColumns text(String[] names) {
            return new TypedColumns(names, textKinds(names.length));
        }

        static int[] textKinds(int count) {
            int[] kinds = new int[count];
            java.util.Arrays.fill(kinds, Types.VARCHAR);
            return kinds;
        }

        private boolean exists(int column) {
            return column >= 1 && column <= names.length;
        }

        private String name(int column) {
            return exists(column) ? names[column - 1] : "";
        }

        @Override public int getColumnCount() { return names.length; }
        @Override public boolean isAutoIncrement(int column) { return false; }
        @Override public boolean isCaseSensitive(int column) { return false; }
        @Override public boolean isSearchable(int column) { return false; }
        @Override public boolean isCurrency(int column) { return false; }
        @Override public int isNullable(int column) { return columnNullable; }
        @Override public boolean isSigned(int column) { return exists(column) && kinds[column - 1] != Types.VARCHAR; }
        @Override public int getColumnDisplaySize(int column) { return exists(column) ? 128 : 0; }
        @Override public String getColumnLabel(int column) { return name(column); }
        @Override public String getColumnName(int column) { return name(column); }
        @Override public String getSchemaName(int column) { return ""; }
        @Override public int getPrecision(int column) { return exists(column) ? 128 : 0; }
        @Override public int getScale(int column) { return 0; }
        @Override public String getTableName(int column) { return ""; }
        @Override public String getCatalogName(int column) { return ""; }
        @Override public int getColumnType(int column) { return exists(column) ? kinds[column - 1] : 0; }

        @Override
        public String getColumnTypeName(int column) {
            if (!exists(column)) {
                return "";
            }
            switch (kinds[column - 1]) {
                case Types.INTEGER: return "INTEGER";
                case Types.SMALLINT: return "SMALLINT";
                case Types.BIT: return "BIT";
                case Types.BOOLEAN: return "BOOLEAN";
                case Types.CHAR: return "CHAR";
                default: return "VARCHAR";
            }
        }

        @Override public boolean isReadOnly(int column) { return true; }
        @Override public boolean isWritable(int column) { return false; }
        @Override public boolean isDefinitelyWritable(int column) { return false; }

        @Override
        public String getColumnClassName(int column) {
            return JavaTypes.className(getColumnType(column));
        }

        @Override public <T> T unwrap(Class<T> iface) throws SQLException { return Wrappers.unwrap(this, iface); }
        @Override public boolean isWrapperFor(Class<?> iface) { return iface.isInstance(this); }
    }
}
