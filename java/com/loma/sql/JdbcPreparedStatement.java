// java.sql.PreparedStatement over the engine's prepared statement peer: the
// SQL text is parsed once; placeholders are bound by 1-based index and keep
// their values across runs until set again or cleared. Bytes bind as
// integers and streams are read whole and bound as text or binary values.
// Dates, times and timestamps bind by their fields; the engine keeps no
// fraction of a second.
//
// The engine binds a value to a placeholder only when it is of the class of
// the placeholder's type (numbers, texts, dates and times, bits and
// binaries). A setter's value of another class is converted to that type
// first, as setObject(index, value, type) converts it: setInt(1) into a BIT
// is TRUE, setString("12") into an INTEGER is 12, and a value without such
// a conversion is refused with its SQLSTATE (22018, 22007, 22003, 07006).
//
// An int set again at an index whose last setInt the engine took, while the
// engine holds no errors for the statement (its last call through this
// object ended without one), waits in Java: executeQuery hands the waiting
// ints to the engine with its run (one crossing where each setInt made one),
// and every other run binds them first. The engine binds them as setInt
// would and reports what setInt would have reported (an error a rollback of
// the connection left on every statement, a statement closed meanwhile)
// before anything runs. Another setter binds the waiting ints before its
// own value, in the order of the calls; clearParameters drops them.
package com.loma.sql;

import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.util.Calendar;

public class JdbcPreparedStatement extends UnsupportedPreparedStatement {
    private final PreparedStatement prepared;
    private final boolean query;  // the text reads as a query (asked once, when prepared)

    // Guarded by this object's monitor, as the runs are.
    private long intTaken;       // indexes (bit index - 1) whose last native setInt ended without an error
    private long intWaiting;     // indexes whose int waits in waitingInts
    private int[] waitingInts = new int[0];
    private boolean noErrorsHeld; // the engine's last call for this statement ended without an error
    private int[] parameterTypes;  // java.sql.Types code of each placeholder's type (0: none); null until asked

    // What is bound at each index (1-based), as the setter call that bound
    // it, for the entries of a batch: each entry binds its values again
    // when the batch runs. A setter keeps its own copy of a value the
    // caller can change afterwards (an array, a date object), so an entry
    // holds the value it was added with.
    private interface Binding {
        void bind(JdbcPreparedStatement statement) throws SQLException;
    }

    private static final Binding[] NONE_BOUND = new Binding[1];
    private Binding[] bound = NONE_BOUND;
    private final java.util.List<Binding[]> batch = new java.util.ArrayList<>();

    JdbcPreparedStatement(JdbcConnection connection, PreparedStatement peer, int resultSetType, boolean query) {
        super(connection, peer, resultSetType);
        this.prepared = peer;
        this.query = query;
    }

    private static SQLException textGiven() {
        return new SQLException("a prepared statement runs its own SQL text", "HY000");
    }

    @Override
    public synchronized java.sql.ResultSet executeQuery() throws SQLException {
        if (!query) {
            // Refused unrun: the statement would change rows or tables, or
            // end the transaction, before its missing result were reported.
            checkOpen();
            throw noQuery();
        }
        // The run copies the first row on its way back, into the array of
        // the rows the statement kept from its last result (no new array).
        CopiedRows kept = beginRunTakingKept();
        byte[] buffer = kept != null ? kept.buffer() : CopiedRows.newBuffer();
        long waiting = intWaiting;
        intWaiting = 0;
        noErrorsHeld = false;
        long answer;
        try {
            int single = waiting != 0 ? waitingInts[Long.numberOfTrailingZeros(waiting)] : 0;
            answer = underTimeout(() -> prepared.executeQueryRowN(prepared.This, buffer, buffer.length, waiting, single,
                                                                  waitingInts, prepared.ProgInd != null));
        } catch (SQLException | RuntimeException | Error e) {
            giveBack(kept);
            throw e;
        }
        int handle = (int) answer;
        if (handle == 0) {
            giveBack(kept);
            throw new SQLException("the statement gave no result set", "07005");
        }
        noErrorsHeld = true;
        return openResult(handle, kept, buffer, (int) (answer >> 32));
    }

    /** The refusal of executeUpdate for a query: its rows would be lost unread. */
    static SQLException queryGiven() {
        return new SQLException("the statement is a query: use executeQuery or execute", "07000");
    }

    @Override
    public synchronized int executeUpdate() throws SQLException {
        if (query) {
            checkOpen();
            throw queryGiven();  // refused unrun, as executeQuery refuses a change
        }
        beginRun();
        bindWaiting();
        noErrorsHeld = false;
        int count = underTimeout(prepared::executeUpdateN);
        noErrorsHeld = true;
        updateResult(count);
        return count;
    }

    @Override
    public long executeLargeUpdate() throws SQLException {
        return executeUpdate();
    }

    @Override
    public synchronized boolean execute() throws SQLException {
        beginRun();
        bindWaiting();
        noErrorsHeld = false;
        boolean ran = underTimeout(prepared::executeN);
        if (!ran) {
            throw new SQLException("the statement failed", "HY000");
        }
        int handle = prepared.getResultSetN();
        if (handle != 0) {
            openResult(handle);
            noErrorsHeld = true;
            return true;
        }
        updateResult(prepared.getUpdateCount());
        noErrorsHeld = true;
        return false;
    }

    /** Binds the waiting ints through setInt, each, and throws the first error. */
    private void bindWaiting() throws SQLException {
        long waiting = intWaiting;
        intWaiting = 0;
        SQLException first = null;
        for (int i = 0; waiting != 0; i++, waiting >>>= 1) {
            if ((waiting & 1) != 0) {
                try {
                    prepared.setIntN(i + 1, waitingInts[i]);
                } catch (SQLException e) {
                    noErrorsHeld = false;
                    first = first == null ? e : first;
                }
            }
        }
        if (first != null) {
            throw first;
        }
    }

    /**
     * Another setter is about to call the engine: the waiting ints are bound
     * first, as their setInt calls came first. Their errors stay with the
     * engine, which the setter then throws as it throws every pending error.
     */
    private void rebinding() {
        if (intWaiting != 0) {
            try {
                bindWaiting();
            } catch (SQLException e) {
                // pending in the engine: the setter that follows throws it
            }
        }
        noErrorsHeld = false;
    }

    @Override public java.sql.ResultSet executeQuery(String sql) throws SQLException { throw textGiven(); }
    @Override public int executeUpdate(String sql) throws SQLException { throw textGiven(); }
    @Override public boolean execute(String sql) throws SQLException { throw textGiven(); }
    @Override public void addBatch(String sql) throws SQLException { throw textGiven(); }

    // The engine's classes of values, of the setters and of the placeholders' types.
    private static final int NUMBERS = 1;
    private static final int TEXTS = 2;
    private static final int MOMENTS = 3;
    private static final int BITS = 4;

    private static int classOf(int sqlType) {
        switch (sqlType) {
            // A FLOAT column's placeholder reports DOUBLE.
            case Types.INTEGER: case Types.SMALLINT: case Types.TINYINT: case Types.NUMERIC: case Types.FLOAT:
            case Types.DOUBLE: case Types.REAL:
                return NUMBERS;
            case Types.CHAR: case Types.VARCHAR:
                return TEXTS;
            case Types.DATE: case Types.TIME: case Types.TIMESTAMP:
                return MOMENTS;
            case Types.BIT: case Types.BINARY: case Types.VARBINARY:
                return BITS;
            default:
                return 0;
        }
    }

    /**
     * Binds value converted as setObject converts it to the type of the
     * placeholder at index, when that type is of another class than the
     * value's (the engine would refuse the value); false, binding nothing,
     * when the placeholder takes the value as it is (or has no type, or the
     * value is null: the NULL of the placeholder's type).
     */
    private boolean converted(int index, int valueClass, Object value) throws SQLException {
        if (value == null) {
            return false;
        }
        if (parameterTypes == null) {
            parameterTypes = prepared.parameterTypesN();
        }
        int type = index >= 1 && index <= parameterTypes.length ? parameterTypes[index - 1] : 0;
        int typeClass = classOf(type);
        if (typeClass == 0 || typeClass == valueClass) {
            return false;
        }
        setObject(index, value, type);
        return true;
    }

    /** The setter call that bound index is kept for the batch entries (set after the engine took it). */
    private void remember(int index, Binding binding) {
        if (index < 1) {
            return;
        }
        if (index >= bound.length) {
            bound = java.util.Arrays.copyOf(bound, Math.max(index + 1, 8));
        }
        bound[index] = binding;
    }

    @Override
    public synchronized void addBatch() throws SQLException {
        checkOpen();
        batch.add(bound.clone());
    }

    @Override
    public synchronized void clearBatch() throws SQLException {
        checkOpen();
        batch.clear();
    }

    /**
     * Runs the entries in their order, each as executeUpdate with the values
     * bound when it was added, and stops at the first that fails: its
     * BatchUpdateException holds the counts of the entries before it. Each
     * entry follows the transaction rules of a single run (under auto-commit
     * each commits; a failed one rolls back the open transaction). The
     * batch is empty afterwards, and the values bound before it are bound
     * again.
     */
    @Override
    public synchronized int[] executeBatch() throws SQLException {
        checkOpen();
        java.util.List<Binding[]> entries = new java.util.ArrayList<>(batch);
        batch.clear();
        if (query && !entries.isEmpty()) {
            SQLException e = queryGiven();
            throw new java.sql.BatchUpdateException(e.getMessage(), e.getSQLState(), e.getErrorCode(), new int[0], e);
        }
        Binding[] current = bound;
        try {
            return runBatch(entries.size(), i -> {
                bindAll(entries.get(i));
                return executeUpdate();
            });
        } finally {
            // Each setter makes a new binding, so the values of before the
            // batch are bound again whenever an entry was bound.
            if (!entries.isEmpty() && !isClosed()) {
                bindAll(current);
            }
        }
    }

    /** Binds exactly these values: the cells they leave out are unbound. */
    private void bindAll(Binding[] values) throws SQLException {
        clearParameters();
        for (Binding value : values) {
            if (value != null) {
                value.bind(this);
            }
        }
    }

    @Override
    public synchronized void clearParameters() throws SQLException {
        checkOpen();
        intWaiting = 0;  // cleared as bound
        bound = NONE_BOUND;
        noErrorsHeld = false;
        prepared.clearParameters();
    }

    @Override
    public synchronized void setNull(int index, int sqlType) throws SQLException {
        checkOpen();
        rebinding();
        prepared.setNullN(index, sqlType);
        noErrorsHeld = true;
        remember(index, s -> s.setNull(index, sqlType));
    }

    @Override
    public void setNull(int index, int sqlType, String typeName) throws SQLException {
        setNull(index, sqlType);
    }

    @Override
    public synchronized void setBoolean(int index, boolean value) throws SQLException {
        checkOpen();
        if (converted(index, BITS, value)) {
            return;
        }
        rebinding();
        prepared.setBooleanN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setBoolean(index, value));
    }

    @Override
    public synchronized void setByte(int index, byte value) throws SQLException {
        checkOpen();
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        prepared.setIntN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setByte(index, value));
    }

    @Override
    public synchronized void setShort(int index, short value) throws SQLException {
        checkOpen();
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        prepared.setShortN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setShort(index, value));
    }

    @Override
    public synchronized void setInt(int index, int value) throws SQLException {
        checkOpen();
        long bit = index >= 1 && index <= 64 ? 1L << (index - 1) : 0;
        if ((intTaken & bit) != 0 && noErrorsHeld) {
            if (index > waitingInts.length) {
                waitingInts = java.util.Arrays.copyOf(waitingInts, Math.max(index, 8));
            }
            waitingInts[index - 1] = value;
            intWaiting |= bit;
            remember(index, s -> s.setInt(index, value));
            return;
        }
        // (No conversion above: the engine took an int at that placeholder before.)
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        intTaken &= ~bit;
        prepared.setIntN(index, value);
        intTaken |= bit;
        noErrorsHeld = true;
        remember(index, s -> s.setInt(index, value));
    }

    @Override
    public synchronized void setLong(int index, long value) throws SQLException {
        checkOpen();
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        prepared.setLongN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setLong(index, value));
    }

    @Override
    public synchronized void setFloat(int index, float value) throws SQLException {
        checkOpen();
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        prepared.setFloatN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setFloat(index, value));
    }

    @Override
    public synchronized void setDouble(int index, double value) throws SQLException {
        checkOpen();
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        prepared.setDoubleN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setDouble(index, value));
    }

    @Override
    public synchronized void setBigDecimal(int index, BigDecimal value) throws SQLException {
        checkOpen();
        if (converted(index, NUMBERS, value)) {
            return;
        }
        rebinding();
        if (value == null) {
            prepared.setNullN(index, Types.NUMERIC);
        } else {
            prepared.setBigDecimalN(index, value.toPlainString(), value.scale());
        }
        noErrorsHeld = true;
        remember(index, s -> s.setBigDecimal(index, value));
    }

    @Override
    public synchronized void setString(int index, String value) throws SQLException {
        checkOpen();
        if (converted(index, TEXTS, value)) {
            return;
        }
        rebinding();
        prepared.setStringN(index, value);
        noErrorsHeld = true;
        remember(index, s -> s.setString(index, value));
    }

    @Override
    public synchronized void setBytes(int index, byte[] value) throws SQLException {
        checkOpen();
        if (converted(index, BITS, value)) {
            return;
        }
        rebinding();
        prepared.setBytesN(index, value);
        byte[] copy = value == null ? null : value.clone();  // the caller may fill its array again
        remember(index, s -> s.setBytes(index, copy));
    }

    @Override
    public synchronized void setDate(int index, java.sql.Date value) throws SQLException {
        checkOpen();
        if (converted(index, MOMENTS, value)) {
            return;
        }
        rebinding();
        if (value == null) {
            prepared.setNullN(index, Types.DATE);
            remember(index, s -> s.setDate(index, null));
            return;
        }
        bindDate(index, value.toLocalDate());
    }

    @Override
    public synchronized void setTime(int index, java.sql.Time value) throws SQLException {
        checkOpen();
        if (converted(index, MOMENTS, value)) {
            return;
        }
        rebinding();
        if (value == null) {
            prepared.setNullN(index, Types.TIME);
            remember(index, s -> s.setTime(index, null));
            return;
        }
        bindTime(index, value.toLocalTime());
    }

    @Override
    public synchronized void setTimestamp(int index, java.sql.Timestamp value) throws SQLException {
        checkOpen();
        if (converted(index, MOMENTS, value)) {
            return;
        }
        rebinding();
        if (value == null) {
            prepared.setNullN(index, Types.TIMESTAMP);
            remember(index, s -> s.setTimestamp(index, null));
            return;
        }
        bindTimestamp(index, value.toLocalDateTime());
    }

    // java.time values are bound as their fields: the engine keeps no zone,
    // and no zone rule of the JVM may move them (as java.sql's classes would
    // move a time in a daylight-saving gap).

    private synchronized void setLocalDate(int index, LocalDate value) throws SQLException {
        checkOpen();
        if (converted(index, MOMENTS, value)) {
            return;
        }
        rebinding();
        bindDate(index, value);
    }

    private synchronized void setLocalTime(int index, LocalTime value) throws SQLException {
        checkOpen();
        if (converted(index, MOMENTS, value)) {
            return;
        }
        rebinding();
        bindTime(index, value);
    }

    private synchronized void setLocalDateTime(int index, LocalDateTime value) throws SQLException {
        checkOpen();
        if (converted(index, MOMENTS, value)) {
            return;
        }
        rebinding();
        bindTimestamp(index, value);
    }

    private void bindDate(int index, LocalDate date) throws SQLException {
        prepared.setDateN(index, date.getYear(), date.getMonthValue(), date.getDayOfMonth());
        noErrorsHeld = true;
        remember(index, s -> s.setObject(index, date));
    }

    private void bindTime(int index, LocalTime time) throws SQLException {
        prepared.setTimeN(index, time.getHour(), time.getMinute(), time.getSecond());
        noErrorsHeld = true;
        remember(index, s -> s.setObject(index, time));
    }

    private void bindTimestamp(int index, LocalDateTime t) throws SQLException {
        prepared.setTimestampN(index, t.getYear(), t.getMonthValue(), t.getDayOfMonth(), t.getHour(),
                               t.getMinute(), t.getSecond());
        noErrorsHeld = true;
        remember(index, s -> s.setObject(index, t));
    }

    // With a calendar the value stored is the moment as the calendar's zone
    // sees it (Conversions.fieldsIn); without one, the JVM's zone.
    @Override
    public void setDate(int index, java.sql.Date value, Calendar calendar) throws SQLException {
        if (value == null || calendar == null) {
            setDate(index, value);
        } else {
            setLocalDate(index, Conversions.fieldsIn(calendar, value).toLocalDate());
        }
    }

    @Override
    public void setTime(int index, java.sql.Time value, Calendar calendar) throws SQLException {
        if (value == null || calendar == null) {
            setTime(index, value);
        } else {
            setLocalTime(index, Conversions.fieldsIn(calendar, value).toLocalTime());
        }
    }

    @Override
    public void setTimestamp(int index, java.sql.Timestamp value, Calendar calendar) throws SQLException {
        if (value == null || calendar == null) {
            setTimestamp(index, value);
        } else {
            setLocalDateTime(index, Conversions.fieldsIn(calendar, value));
        }
    }

    private static byte[] readAll(InputStream in, long length) throws SQLException {
        if (length < 0 || length > Integer.MAX_VALUE) {
            throw new SQLException("invalid stream length " + length, "HY090");
        }
        try {
            byte[] bytes = in.readNBytes((int) length);
            if (bytes.length != length) {
                throw SqlErrors.of("the stream ended after " + bytes.length + " of " + length + " bytes", "22001");
            }
            return bytes;
        } catch (IOException e) {
            throw new SQLException("cannot read the stream", "HY000", e);
        }
    }

    // A stream of no given length is read to its end, but not past one unit
    // beyond the largest value the engine holds (256 MiB): the setter then
    // refuses the value as too large instead of binding one cut short.
    private static final int STREAM_READ_BOUND = 0x10000000 + 1;

    private static byte[] readToEnd(InputStream in) throws SQLException {
        try {
            return in.readNBytes(STREAM_READ_BOUND);
        } catch (IOException e) {
            throw new SQLException("cannot read the stream", "HY000", e);
        }
    }

    private static String readToEnd(Reader reader) throws SQLException {
        StringBuilder text = new StringBuilder();
        char[] chunk = new char[8192];
        try {
            int n;
            while (text.length() < STREAM_READ_BOUND
                   && (n = reader.read(chunk, 0, Math.min(chunk.length, STREAM_READ_BOUND - text.length()))) >= 0) {
                text.append(chunk, 0, n);
            }
        } catch (IOException e) {
            throw new SQLException("cannot read the stream", "HY000", e);
        }
        return text.toString();
    }

    @Override
    public void setAsciiStream(int index, InputStream in) throws SQLException {
        setString(index, in == null ? null : new String(readToEnd(in), StandardCharsets.US_ASCII));
    }

    @Override
    public void setBinaryStream(int index, InputStream in) throws SQLException {
        setBytes(index, in == null ? null : readToEnd(in));
    }

    @Override
    public void setCharacterStream(int index, Reader reader) throws SQLException {
        setString(index, reader == null ? null : readToEnd(reader));
    }

    @Override
    public void setAsciiStream(int index, InputStream in, int length) throws SQLException {
        setAsciiStream(index, in, (long) length);
    }

    @Override
    public void setAsciiStream(int index, InputStream in, long length) throws SQLException {
        setString(index, in == null ? null : new String(readAll(in, length), StandardCharsets.US_ASCII));
    }

    @Override
    public void setBinaryStream(int index, InputStream in, int length) throws SQLException {
        setBinaryStream(index, in, (long) length);
    }

    @Override
    public void setBinaryStream(int index, InputStream in, long length) throws SQLException {
        setBytes(index, in == null ? null : readAll(in, length));
    }

    @Override
    @SuppressWarnings("deprecation")
    public void setUnicodeStream(int index, InputStream in, int length) throws SQLException {
        setString(index, in == null ? null : new String(readAll(in, length), StandardCharsets.UTF_16BE));
    }

    @Override
    public void setCharacterStream(int index, Reader reader, int length) throws SQLException {
        setCharacterStream(index, reader, (long) length);
    }

    @Override
    public void setCharacterStream(int index, Reader reader, long length) throws SQLException {
        if (reader == null) {
            setString(index, null);
            return;
        }
        if (length < 0 || length > Integer.MAX_VALUE) {
            throw new SQLException("invalid stream length " + length, "HY090");
        }
        char[] chars = new char[(int) length];
        int read = 0;
        try {
            while (read < chars.length) {
                int n = reader.read(chars, read, chars.length - read);
                if (n < 0) {
                    throw SqlErrors.of("the stream ended after " + read + " of " + length + " characters",
                                       "22001");
                }
                read += n;
            }
        } catch (IOException e) {
            throw new SQLException("cannot read the stream", "HY000", e);
        }
        setString(index, new String(chars));
    }

    @Override
    public void setObject(int index, Object value) throws SQLException {
        if (value == null) {
            setNull(index, Types.NULL);
        } else if (value instanceof String) {
            setString(index, (String) value);
        } else if (value instanceof Integer) {
            setInt(index, (Integer) value);
        } else if (value instanceof Short) {
            setShort(index, (Short) value);
        } else if (value instanceof Byte) {
            setByte(index, (Byte) value);
        } else if (value instanceof Long) {
            setLong(index, (Long) value);
        } else if (value instanceof BigDecimal) {
            setBigDecimal(index, (BigDecimal) value);
        } else if (value instanceof java.math.BigInteger) {
            setBigDecimal(index, new BigDecimal((java.math.BigInteger) value));
        } else if (value instanceof Double) {
            setDouble(index, (Double) value);
        } else if (value instanceof Float) {
            setFloat(index, (Float) value);
        } else if (value instanceof Boolean) {
            setBoolean(index, (Boolean) value);
        } else if (value instanceof byte[]) {
            setBytes(index, (byte[]) value);
        } else if (value instanceof java.sql.Date) {
            setDate(index, (java.sql.Date) value);
        } else if (value instanceof java.sql.Time) {
            setTime(index, (java.sql.Time) value);
        } else if (value instanceof java.sql.Timestamp) {
            setTimestamp(index, (java.sql.Timestamp) value);
        } else if (value instanceof LocalDate) {
            setLocalDate(index, (LocalDate) value);
        } else if (value instanceof LocalTime) {
            setLocalTime(index, (LocalTime) value);
        } else if (value instanceof LocalDateTime) {
            setLocalDateTime(index, (LocalDateTime) value);
        } else if (value instanceof java.util.Date || value instanceof java.util.Calendar) {
            setTimestamp(index, Conversions.timestamp(value));
        } else {
            throw new SQLFeatureNotSupportedException("cannot bind a " + value.getClass().getName(), "0A000");
        }
    }

    @Override
    public void setObject(int index, Object value, int targetSqlType) throws SQLException {
        setObject(index, value, targetSqlType, -1);
    }

    /**
     * Binds the value converted to the target type as the JDBC conversion
     * table has it (Conversions); scaleOrLength is the scale of a NUMERIC or
     * DECIMAL target (rounded half up), ignored for the others.
     */
    @Override
    public void setObject(int index, Object value, int targetSqlType, int scaleOrLength) throws SQLException {
        if (value == null) {
            setNull(index, targetSqlType);
            return;
        }
        switch (targetSqlType) {
            case Types.CHAR:
            case Types.VARCHAR:
            case Types.LONGVARCHAR:
            case Types.NCHAR:
            case Types.NVARCHAR:
            case Types.LONGNVARCHAR:
            case Types.CLOB:
            case Types.NCLOB:
                setString(index, Conversions.text(value));
                break;
            case Types.TINYINT:
                setInt(index, (int) Conversions.whole(value, Byte.MIN_VALUE, Byte.MAX_VALUE, "TINYINT"));
                break;
            case Types.SMALLINT:
                setInt(index, (int) Conversions.whole(value, Short.MIN_VALUE, Short.MAX_VALUE, "SMALLINT"));
                break;
            case Types.INTEGER:
                setInt(index, (int) Conversions.whole(value, Integer.MIN_VALUE, Integer.MAX_VALUE, "INTEGER"));
                break;
            case Types.BIGINT:
                setLong(index, Conversions.whole(value, Long.MIN_VALUE, Long.MAX_VALUE, "BIGINT"));
                break;
            case Types.NUMERIC:
            case Types.DECIMAL: {
                setBigDecimal(index, Conversions.numeric(value, scaleOrLength));
                break;
            }
            case Types.REAL:
            case Types.FLOAT:
            case Types.DOUBLE:
                setDouble(index, Conversions.real(value, "DOUBLE"));
                break;
            case Types.BIT:
            case Types.BOOLEAN:
                setBoolean(index, Conversions.truth(value));
                break;
            case Types.DATE:
                setLocalDate(index, Conversions.localDate(value));
                break;
            case Types.TIME:
                setLocalTime(index, Conversions.localTime(value));
                break;
            case Types.TIMESTAMP:
                setLocalDateTime(index, Conversions.localDateTime(value));
                break;
            case Types.BINARY:
            case Types.VARBINARY:
            case Types.LONGVARBINARY:
            case Types.BLOB:
                if (!(value instanceof byte[])) {
                    throw Conversions.noConversion(value, "BINARY");
                }
                setBytes(index, (byte[]) value);
                break;
            case Types.NULL:
            case Types.JAVA_OBJECT:
            case Types.OTHER:
                setObject(index, value);
                break;
            default:
                throw new SQLFeatureNotSupportedException("no parameters of java.sql.Types " + targetSqlType, "0A000");
        }
    }

    @Override
    public void setObject(int index, Object value, java.sql.SQLType targetSqlType) throws SQLException {
        setObject(index, value, vendorTypeOf(targetSqlType), -1);
    }

    @Override
    public void setObject(int index, Object value, java.sql.SQLType targetSqlType, int scaleOrLength) throws SQLException {
        setObject(index, value, vendorTypeOf(targetSqlType), scaleOrLength);
    }

    private static int vendorTypeOf(java.sql.SQLType type) throws SQLException {
        if (type instanceof java.sql.JDBCType) {
            return ((java.sql.JDBCType) type).getVendorTypeNumber();
        }
        throw new SQLFeatureNotSupportedException("no parameters of type " + type, "0A000");
    }

    @Override
    public java.sql.ResultSetMetaData getMetaData() throws SQLException {
        checkOpen();
        return null;  // known only once the statement has run
    }
}
