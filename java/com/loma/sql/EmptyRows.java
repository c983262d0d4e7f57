// A result without rows, with named columns: the answer of the catalog
// queries for which the engine keeps no catalog (keys, privileges,
// procedures, catalogs, schemas, ...). Tools read such answers like any
// other result set, so they get the JDBC column names rather than null.
package com.loma.sql;

import java.sql.SQLException;
import java.sql.Types;

final class EmptyRows implements RowSource {
    private final String[] columns;

    EmptyRows(String... columns) {
        this.columns = columns.clone();
    }

    private SQLException noRow(int column) {
        return new SQLException("no current row (column " + column + ")", "24000");
    }

    @Override public boolean next() { return false; }
    @Override public boolean setCurrent(int row) { return false; }
    @Override public int getRowCount() { return 0; }
    @Override public boolean wasNull() { return false; }

    @Override
    public int findColumn(String name) throws SQLException {
        for (int i = 0; i < columns.length; i++) {
            if (columns[i].equalsIgnoreCase(name)) {
                return i + 1;
            }
        }
        throw SqlErrors.of("invalid column name " + name, "42S22");
    }

    @Override public String getString(int column) throws SQLException { throw noRow(column); }
    @Override public long getLong(int column) throws SQLException { throw noRow(column); }
    @Override public double getDouble(int column) throws SQLException { throw noRow(column); }
    @Override public byte[] getBytes(int column) throws SQLException { throw noRow(column); }
    @Override public java.sql.Date getDate(int column) throws SQLException { throw noRow(column); }
    @Override public java.sql.Time getTime(int column) throws SQLException { throw noRow(column); }
    @Override public java.sql.Timestamp getTimestamp(int column) throws SQLException { throw noRow(column); }

    @Override
    public int getType(int column) {
        return column >= 1 && column <= columns.length ? Types.VARCHAR : 0;
    }

    @Override public int getPrecision(int column) { return 0; }
    @Override public int getScale(int column) { return 0; }
    @Override public void close() {}
    @Override public void release() {}

    @Override
    public java.sql.ResultSetMetaData metaData() {
        return CatalogRows.TypedColumns.text(columns);
    }
}
