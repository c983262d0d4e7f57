// The rows of the engine's result set peer with the current row copied into
// Java as the cursor reaches it: next() is one native call that moves the
// peer and copies the row (ResultSet.nextRow), and getString, getLong and
// wasNull answer from the copy for the values it holds (texts, whole numbers
// of the number forms, NULLs). Every other getter, and these for a value not
// copied, ask the peer as before. Nothing is read ahead: the peer is on the
// row the copy shows, and the copy goes with every move, close or release.
//
// A prepared query's run may copy the first row on its way back (with the
// peer's cursor left before it): the first next() then shows that copy
// without a native call and owes the peer its step onto the row, taken as
// the step past the last row is. Anything that drops the copy before that
// next() (a move, or an error) leaves the first row to the peer.
//
// The copy also says whether its row is the last. The next() after it then
// answers false without a native call and owes the peer that step: the
// first later call that reads the peer's cursor takes it, so that the peer
// stands after its last row for it as before (its getters fail, it counts
// no rows). A close or release needs no step: the peer lets go of its rows
// either way; a statement that runs again with the same peer begins anew
// (reopened()).
//
// The copy answers exactly what the peer's getters answer: the peer writes
// it with the text, the number and the was-null flag its getters make. The
// peer keeps its errors pending and throws them from every getter: a row is
// not copied while one is pending, and the copy is dropped when a call to
// the peer throws, so that from then on every getter asks the peer.
//
// Not thread-safe by itself: JdbcResultSet calls it under its monitor. A
// release by the statement (without that monitor) takes the peer's handle;
// a getter that finds it gone asks the peer, which answers "invalid object".
package com.loma.sql;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.sql.SQLException;

final class CopiedRows implements RowSource {
    private static final VarHandle INT = MethodHandles.byteArrayViewVarHandle(int[].class, ByteOrder.nativeOrder());
    private static final VarHandle LONG = MethodHandles.byteArrayViewVarHandle(long[].class, ByteOrder.nativeOrder());
    private static final VarHandle CHAR = MethodHandles.byteArrayViewVarHandle(char[].class, ByteOrder.nativeOrder());

    // Record kinds and flags as the peer writes them.
    private static final int NOT_COPIED = 0;
    private static final int ASCII = 1;
    private static final int UTF16 = 2;
    private static final int READS_AS_NULL = 1;
    private static final int WHOLE = 2;
    private static final int LAST_ROW = 1;

    private static final int FIRST_ROOM = 1024;
    private static final int MOST_ROOM = 1 << 22;  // a row needing more keeps its later columns with the peer

    // What wasNull answers: the peer's flag, or the copy's for the last getter answered from it.
    private static final int ASK_PEER = -1;

    final ResultSet peer;
    private byte[] row = new byte[FIRST_ROOM];
    private int copied;                 // columns of the current row in the copy; 0: none
    private int[] at = new int[16];     // where each copied column's record starts, 1-based
    private int located;                // columns whose record start is known
    private int lastNull = ASK_PEER;
    private boolean lastRow;            // the copy's row is the last
    private boolean stepOwed;           // next() answered false past the last row without the peer
    private int firstRow = NOTHING_AHEAD; // what the run copied ahead of the first next()
    private int firstNeeded;            // the bytes the first row's copy needs (FIRST_COPIED)
    private boolean firstOwed;          // next() showed the run's copy: the peer stands before that row

    // What the run of a prepared query left in the copy for the first next().
    private static final int NOTHING_AHEAD = 0;
    private static final int FIRST_COPIED = 1;
    private static final int NO_ROWS = 2;

    CopiedRows(ResultSet peer) {
        this.peer = peer;
    }

    /** Rows of peer over buffer, the array a run copied the first row into. */
    CopiedRows(ResultSet peer, byte[] buffer) {
        this.peer = peer;
        this.row = buffer;
    }

    /** An array for a run to copy the first row into, before the rows are made. */
    static byte[] newBuffer() {
        return new byte[FIRST_ROOM];
    }

    /** The array the copy is written to. */
    byte[] buffer() {
        return row;
    }

    /**
     * The run copied the first row into buffer() (needed: the bytes it needs,
     * from PreparedStatement.executeQueryRowN), or found none (-1), or copied
     * nothing (0). Call after reopened() or on new rows.
     */
    void firstRowCopied(int needed) {
        firstRow = needed > 0 ? FIRST_COPIED : needed < 0 ? NO_ROWS : NOTHING_AHEAD;
        firstNeeded = needed;
    }

    /** Columns of the current row the copy holds (0: every getter asks the peer). */
    int copiedColumns() {
        return copied;
    }

    private void drop() {
        copied = 0;
        located = 0;
        lastRow = false;
        firstRow = NOTHING_AHEAD;
    }

    /** The peer's cursor as next() left it: the steps it owes taken. */
    private void settle() throws SQLException {
        if (firstOwed) {
            firstOwed = false;
            peer.next();  // true: onto the row the copy shows
        }
        if (stepOwed) {
            stepOwed = false;
            peer.next();  // false: the last row is let go
        }
    }

    /** The statement ran again on the same peer: its cursor is before the first row. */
    void reopened() {
        drop();
        stepOwed = false;
        firstOwed = false;
    }

    @Override
    public boolean next() throws SQLException {
        int ahead = firstRow;
        if (ahead != NOTHING_AHEAD) {
            drop();
            if (ahead == NO_ROWS) {
                stepOwed = true;
                return false;
            }
            firstOwed = true;
            shown(firstNeeded);
            return true;
        }
        if (lastRow || stepOwed) {
            drop();
            stepOwed = true;
            return false;
        }
        drop();
        settle();
        int needed = peer.nextRow(row);
        if (needed < 0) {
            return false;
        }
        shown(needed);
        return true;
    }

    /** The copy in row is the current row's (needed: the bytes it needs; 0: no copy). */
    private void shown(int needed) {
        if (needed > 0) {
            copied = (int) INT.get(row, 0);
            lastRow = ((int) INT.get(row, 4) & LAST_ROW) != 0;
            if (needed > row.length && needed <= MOST_ROOM) {
                row = new byte[Math.max(needed, row.length * 2)];  // for the next row
            }
        }
    }

    /** Where column's record starts, when the copy holds that column; else -1. */
    private int recordOf(int column) {
        if (column < 1 || column > copied) {
            return -1;
        }
        if (column >= at.length) {
            at = java.util.Arrays.copyOf(at, Math.max(column + 1, at.length * 2));
        }
        if (located == 0) {
            at[1] = 8;
            located = 1;
        }
        while (located < column) {
            int start = at[located];
            int end = start + 1;
            if (row[start] != NOT_COPIED) {
                int units = (int) INT.get(row, start + 2);
                end = start + 6 + ((row[start + 1] & WHOLE) != 0 ? 8 : 0) + (row[start] == ASCII ? units : 2 * units);
            }
            at[++located] = end;
        }
        return at[column];
    }

    @Override
    public String getString(int column) throws SQLException {
        int start = recordOf(column);
        if (start >= 0 && row[start] != NOT_COPIED && peer.This != 0) {
            int flags = row[start + 1];
            int units = (int) INT.get(row, start + 2);
            int text = start + 6 + ((flags & WHOLE) != 0 ? 8 : 0);
            lastNull = flags & READS_AS_NULL;
            if (row[start] == ASCII) {
                return new String(row, text, units, StandardCharsets.ISO_8859_1);
            }
            char[] chars = new char[units];
            for (int i = 0; i < units; i++) {
                chars[i] = (char) CHAR.get(row, text + 2 * i);
            }
            return new String(chars);
        }
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getString(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public long getLong(int column) throws SQLException {
        int start = recordOf(column);
        if (start >= 0 && row[start] != NOT_COPIED && (row[start + 1] & WHOLE) != 0 && peer.This != 0) {
            lastNull = row[start + 1] & READS_AS_NULL;
            return (long) LONG.get(row, start + 6);
        }
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getLong(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public boolean wasNull() throws SQLException {
        return lastNull == ASK_PEER ? peer.wasNull() : lastNull != 0;
    }

    // ---- the rest asks the peer ----------------------------------------------

    @Override
    public boolean setCurrent(int target) throws SQLException {
        drop();
        settle();
        return peer.setCurrent(target);
    }

    @Override
    public int getRowCount() throws SQLException {
        settle();
        return peer.getRowCount();
    }

    @Override
    public int findColumn(String name) throws SQLException {
        try {
            return peer.findColumn(name);
        } catch (SQLException e) {
            drop();  // an unknown name stays pending for every getter
            throw e;
        }
    }

    @Override
    public double getDouble(int column) throws SQLException {
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getDouble(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public byte[] getBytes(int column) throws SQLException {
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getBytes(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public java.sql.Date getDate(int column) throws SQLException {
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getDate(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public java.sql.Time getTime(int column) throws SQLException {
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getTime(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public java.sql.Timestamp getTimestamp(int column) throws SQLException {
        lastNull = ASK_PEER;
        try {
            settle();
            return peer.getTimestamp(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public int getType(int column) throws SQLException {
        try {
            return peer.getType(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public int getPrecision(int column) throws SQLException {
        try {
            return peer.getPrecision(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public int getScale(int column) throws SQLException {
        try {
            return peer.getScale(column);
        } catch (SQLException e) {
            drop();
            throw e;
        }
    }

    @Override
    public void close() throws SQLException {
        drop();
        peer.close();
    }

    @Override
    public java.sql.ResultSetMetaData metaData() throws SQLException {
        return peer.metaData();
    }

    // The statement may call this without the result set's monitor, while
    // another thread reads: the copy stays as it is (only the monitor's
    // holder changes it), and the getters find the handle gone.
    @Override
    public void release() throws SQLException {
        peer.release();
    }

    @Override
    public void closeAndRelease() throws SQLException {
        drop();
        peer.closeAndRelease();
    }
}
