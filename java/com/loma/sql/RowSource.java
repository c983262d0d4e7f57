// What JdbcResultSet reads: the rows of one result with the engine's cursor
// rules. next() moves a forward cursor that releases every row it leaves;
// setCurrent(i) positions on the i-th row not yet released (0-based) and
// from then on next() answers false; getRowCount() counts the rows not yet
// released, the current one included. Getters read the current row by
// 1-based column and set the was-null flag; an empty value counts as NULL.
// getLong and getDouble answer 0 and getString the empty text (or null) for
// a value that reads as NULL, so the java.sql layer asks wasNull() only
// where it must tell NULL from a value.
// The native ResultSet peer is one; tests use rows of their own.
package com.loma.sql;

import java.sql.SQLException;

interface RowSource {
    boolean next() throws SQLException;

    boolean setCurrent(int row) throws SQLException;

    int getRowCount() throws SQLException;

    boolean wasNull() throws SQLException;

    /** 1-based position of the select column of that name; throws when none. */
    int findColumn(String name) throws SQLException;

    String getString(int column) throws SQLException;

    long getLong(int column) throws SQLException;

    double getDouble(int column) throws SQLException;

    byte[] getBytes(int column) throws SQLException;

    java.sql.Date getDate(int column) throws SQLException;

    java.sql.Time getTime(int column) throws SQLException;

    java.sql.Timestamp getTimestamp(int column) throws SQLException;

    /** java.sql.Types code of the column; 0 when there is no such column. */
    int getType(int column) throws SQLException;

    int getPrecision(int column) throws SQLException;

    int getScale(int column) throws SQLException;

    /** Ends the reading: the rows are given up. */
    void close() throws SQLException;

    /** The description of the columns. */
    java.sql.ResultSetMetaData metaData() throws SQLException;

    /** Java lets go of the source for good (after close). */
    void release() throws SQLException;

    /** close() and then release(), even when close() fails. */
    default void closeAndRelease() throws SQLException {
        try {
            close();
        } finally {
            release();
        }
    }
}
