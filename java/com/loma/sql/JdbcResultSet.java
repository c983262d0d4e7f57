// java.sql.ResultSet over a RowSource (the engine's result set peer). It is
// read-only. A forward-only result is read by next() alone, which releases
// every row it leaves; the moves of a scrollable one (absolute, relative,
// first, last, previous, beforeFirst, afterLast) are refused with SQLSTATE
// 24000. A scroll-insensitive result keeps its rows: next() moves as
// relative(1) does, and every move reaches every row.
//
// Conversions: the numeric getters take the engine's rounded integer
// (getLong) and refuse a value outside the getter's range with SQLSTATE 22003
// instead of cutting it; of a text they read the decimal number it spells
// (TextNumbers) and refuse one that is no number with 22018; getBoolean is
// true for every non-zero number and the text "true", false for zero and
// "false", and refuses any other text with 22018; an SQL NULL or
// empty value reads as null, 0 or false with wasNull() true. The date and
// time getters convert between dates, times, timestamps and their texts (a
// date's timestamp is its midnight, a timestamp's time its time of day) and
// refuse any other value (07006; a text that names none 22007).
//
// Threads may share a result set: its methods take turns on its monitor, so
// a getter's value and its was-null answer belong to one row, and the
// cursor moves one step at a time. Under this monitor only the statement's
// result lock is taken (close hands the drained rows to the statement),
// never the statement's monitor; the statement marks its result closed
// without this monitor.
package com.loma.sql;

import java.math.BigDecimal;
import java.sql.SQLException;
import java.sql.SQLWarning;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.util.Calendar;

public class JdbcResultSet extends UnsupportedResultSet {
    private final RowSource rows;
    private final JdbcStatement statement;  // null for a catalog answer
    private final int type;
    private final int maxRows;              // 0: no limit
    private volatile boolean closed;         // set by the statement too (markClosed), outside this lock
    private boolean positioned;              // absolute positioning was used
    private int released;                    // rows the forward cursor has released
    private int row;                         // current 1-based row; 0 before the first
    private boolean afterLast;
    private boolean drained;                 // the source's own next() answered false: it holds no row
    private boolean described;               // getMetaData was asked: its peer reads the source's query
    private int fetchSize;
    private final int maxFieldSize;          // the statement's limit of a text's or binary's length; 0: none
    private static final int[] NO_TYPES = new int[0];
    private int[] columnTypes = NO_TYPES;    // java.sql.Types by column, 0 until asked
    private java.util.HashMap<String, Integer> labels;  // column of each label a getter found, null until one

    JdbcResultSet(RowSource rows, JdbcStatement statement) {
        this(rows, statement, TYPE_FORWARD_ONLY, 0);
    }

    JdbcResultSet(RowSource rows, JdbcStatement statement, int type, int maxRows) {
        this.rows = rows;
        this.statement = statement;
        this.type = type;
        this.maxRows = maxRows;
        this.positioned = type != TYPE_FORWARD_ONLY;  // next() then releases nothing
        this.maxFieldSize = statement != null ? statement.fieldSizeLimit() : 0;
    }

    private void checkOpen() throws SQLException {
        if (closed) {
            throw new SQLException("result set is closed", "24000");
        }
    }

    private static SQLException outOfRange(String getter, Object value) {
        return SqlErrors.of("value out of range for " + getter + ": " + value, "22003");
    }

    // ---- positioning -------------------------------------------------------

    /** Rows in the whole result, the released ones included. */
    private int total() throws SQLException {
        int all = released + rows.getRowCount();
        return maxRows > 0 ? Math.min(all, maxRows) : all;
    }

    @Override
    public synchronized boolean next() throws SQLException {
        checkOpen();
        if (positioned) {
            return moveTo(afterLast ? row : row + 1);
        }
        if (afterLast || (maxRows > 0 && row >= maxRows)) {
            afterLast = true;
            return false;
        }
        if (rows.next()) {
            row++;
            released = row - 1;
            return true;
        }
        released = row;
        row++;
        afterLast = true;
        drained = true;
        return false;
    }

    /** Moves to a 1-based row among those not released; 0 or below: before the first. */
    private boolean moveTo(int target) throws SQLException {
        int total = total();
        positioned = true;
        if (target <= 0) {
            if (released > 0) {
                throw passed(target);
            }
            leaveRows();
            row = 0;
            afterLast = false;
            return false;
        }
        if (target > total) {
            leaveRows();
            row = total + 1;
            afterLast = true;
            return false;
        }
        if (target <= released) {
            throw passed(target);
        }
        afterLast = false;
        row = target;
        if (!rows.setCurrent(target - 1 - released)) {
            afterLast = true;
            return false;
        }
        return true;
    }

    /** Puts the source on no row, so that a getter there fails as it should. */
    private void leaveRows() throws SQLException {
        rows.setCurrent(rows.getRowCount());
    }

    private SQLException passed(int target) {
        return new SQLException("row " + target + " was passed by next() and is released", "24000");
    }

    /** checkOpen, and the refusal of a move other than next() for a forward-only result. */
    private void checkScrollable() throws SQLException {
        checkOpen();
        if (type == TYPE_FORWARD_ONLY) {
            throw new SQLException("the result set is forward-only: it is read by next()", "24000");
        }
    }

    @Override
    public synchronized boolean absolute(int n) throws SQLException {
        checkScrollable();
        return moveTo(n >= 0 ? n : total() + 1 + n);
    }

    @Override
    public synchronized boolean relative(int n) throws SQLException {
        checkScrollable();
        // Past either end of the int range the row lies past that end of the rows.
        long target = (long) row + n;
        return moveTo((int) Math.max(Integer.MIN_VALUE, Math.min(Integer.MAX_VALUE, target)));
    }

    @Override
    public synchronized boolean first() throws SQLException {
        checkScrollable();
        return moveTo(1);
    }

    @Override
    public synchronized boolean last() throws SQLException {
        checkScrollable();
        return moveTo(total());
    }

    @Override
    public synchronized boolean previous() throws SQLException {
        checkScrollable();
        return moveTo(row - 1);
    }

    @Override
    public synchronized void beforeFirst() throws SQLException {
        checkScrollable();
        moveTo(0);
    }

    @Override
    public synchronized void afterLast() throws SQLException {
        checkScrollable();
        moveTo(total() + 1);
    }

    @Override
    public synchronized boolean isBeforeFirst() throws SQLException {
        checkOpen();
        return row == 0 && total() > 0;
    }

    @Override
    public synchronized boolean isAfterLast() throws SQLException {
        checkOpen();
        return afterLast && row > 0;
    }

    @Override
    public synchronized boolean isFirst() throws SQLException {
        checkOpen();
        return row == 1 && !afterLast;
    }

    @Override
    public synchronized boolean isLast() throws SQLException {
        checkOpen();
        return row >= 1 && !afterLast && row == total();
    }

    @Override
    public synchronized int getRow() throws SQLException {
        checkOpen();
        return afterLast ? 0 : row;
    }

    @Override
    public synchronized int getType() throws SQLException {
        checkOpen();
        return type;
    }

    @Override
    public synchronized int getConcurrency() throws SQLException {
        checkOpen();
        return CONCUR_READ_ONLY;
    }

    @Override
    public synchronized int getHoldability() throws SQLException {
        checkOpen();
        return HOLD_CURSORS_OVER_COMMIT;
    }

    @Override
    public synchronized void setFetchDirection(int direction) throws SQLException {
        checkOpen();
        ResultSetRules.checkFetchDirection(direction);
    }

    @Override
    public synchronized int getFetchDirection() throws SQLException {
        checkOpen();
        return FETCH_FORWARD;
    }

    @Override
    public synchronized void setFetchSize(int rowsToFetch) throws SQLException {
        checkOpen();
        fetchSize = ResultSetRules.nonNegative(rowsToFetch, "fetch size");
    }

    @Override
    public synchronized int getFetchSize() throws SQLException {
        checkOpen();
        return fetchSize;
    }

    // ---- getters -------------------------------------------------------------

    @Override
    public synchronized boolean wasNull() throws SQLException {
        checkOpen();
        return rows.wasNull();
    }

    @Override
    public synchronized int findColumn(String label) throws SQLException {
        checkOpen();
        if (label == null) {
            throw new SQLException("invalid argument: null column name", "HY009");
        }
        return rows.findColumn(label);
    }

    /**
     * The column of a label for the getters by label, asked of the rows once
     * per label: the select list stays as it is for the life of the result.
     * A label not found is asked again (and fails again) every time.
     * findColumn itself always asks the rows, so that it raises what the
     * rows keep pending as it did.
     */
    private int columnOf(String label) throws SQLException {
        checkOpen();
        if (labels != null) {
            Integer known = labels.get(label);
            if (known != null) {
                return known;
            }
        }
        int column = findColumn(label);
        if (labels == null) {
            labels = new java.util.HashMap<>();
        }
        labels.put(label, column);
        return column;
    }

    /** The column's java.sql.Types code, asked of the rows once per column: it holds for every row. */
    private int typeOf(int column) throws SQLException {
        if (column > 0 && column < columnTypes.length && columnTypes[column] != 0) {
            return columnTypes[column];
        }
        int type = rows.getType(column);
        if (type != 0 && column > 0) {  // 0: no such column, nothing to keep
            if (column >= columnTypes.length) {
                columnTypes = java.util.Arrays.copyOf(columnTypes, column + 1);
            }
            columnTypes[column] = type;
        }
        return type;
    }

    private boolean isNumeric(int column) throws SQLException {
        switch (typeOf(column)) {
            case Types.INTEGER:
            case Types.SMALLINT:
            case Types.TINYINT:
            case Types.NUMERIC:
            case Types.DECIMAL:
            case Types.FLOAT:
            case Types.DOUBLE:
            case Types.REAL:
            case Types.BIT:
                return true;
            default:
                return false;
        }
    }

    private boolean isText(int column) throws SQLException {
        int type = typeOf(column);
        return type == Types.CHAR || type == Types.VARCHAR || type == Types.LONGVARCHAR;
    }

    /** The columns the statement's maximum field size cuts: texts and binaries. */
    private boolean isLimited(int column) throws SQLException {
        int type = typeOf(column);
        return isText(column) || type == Types.BINARY || type == Types.VARBINARY || type == Types.LONGVARBINARY;
    }

    @Override
    public synchronized String getString(int column) throws SQLException {
        checkOpen();
        String value = rows.getString(column);
        if (value != null && !value.isEmpty()) {
            // a value that reads as NULL has no text: no was-null question
            return maxFieldSize > 0 && value.length() > maxFieldSize && isLimited(column)
                ? value.substring(0, maxFieldSize) : value;
        }
        return value == null || rows.wasNull() ? null : value;
    }

    @Override
    public synchronized boolean getBoolean(int column) throws SQLException {
        checkOpen();
        if (isNumeric(column)) {
            double value = doubleOf(column);
            return !rows.wasNull() && value != 0;
        }
        String text = rows.getString(column);
        if (rows.wasNull() || text == null) {
            return false;
        }
        String word = text.trim();
        if (word.equalsIgnoreCase("true")) {
            return true;
        }
        if (word.equalsIgnoreCase("false")) {
            return false;
        }
        try {
            return TextNumbers.isNonZero(text);
        } catch (SQLException e) {
            // no truth value, as a getInt of it is no number
            throw SqlErrors.of("not a truth value: " + (text.length() <= 60 ? text : text.substring(0, 60) + "..."),
                "22018", e);
        }
    }

    @Override
    public synchronized long getLong(int column) throws SQLException {
        return longOf(column);
    }

    // The narrower getters read through these under their own hold of the
    // monitor, without entering it a second time. The rows answer a text's
    // number in the engine's own form (its leading integer, no double at
    // all): a column of a character type is read here from its text.
    private long longOf(int column) throws SQLException {
        checkOpen();
        if (isText(column)) {
            String text = rows.getString(column);
            return text == null || text.isEmpty() ? 0 : TextNumbers.wholeOf(text);  // empty: NULL
        }
        return rows.getLong(column);  // 0 for NULL already: no was-null question per value
    }

    private double doubleOf(int column) throws SQLException {
        checkOpen();
        switch (typeOf(column)) {
            case Types.CHAR:
            case Types.VARCHAR:
            case Types.LONGVARCHAR: {
                String text = rows.getString(column);
                return text == null || text.isEmpty() ? 0 : TextNumbers.doubleOf(text);
            }
            case Types.BIT:
                return rows.getLong(column);  // the engine's BIT has a whole number only: its double is 0
            default:
                return rows.getDouble(column);  // 0 for NULL already
        }
    }

    @Override
    public synchronized int getInt(int column) throws SQLException {
        long value = longOf(column);
        if (value < Integer.MIN_VALUE || value > Integer.MAX_VALUE) {
            throw outOfRange("getInt", value);
        }
        return (int) value;
    }

    @Override
    public synchronized short getShort(int column) throws SQLException {
        long value = longOf(column);
        if (value < Short.MIN_VALUE || value > Short.MAX_VALUE) {
            throw outOfRange("getShort", value);
        }
        return (short) value;
    }

    @Override
    public synchronized byte getByte(int column) throws SQLException {
        long value = longOf(column);
        if (value < Byte.MIN_VALUE || value > Byte.MAX_VALUE) {
            throw outOfRange("getByte", value);
        }
        return (byte) value;
    }

    @Override
    public synchronized double getDouble(int column) throws SQLException {
        return doubleOf(column);
    }

    @Override
    public synchronized float getFloat(int column) throws SQLException {
        double value = doubleOf(column);
        if (!Double.isInfinite(value) && Math.abs(value) > Float.MAX_VALUE) {
            throw outOfRange("getFloat", value);
        }
        return (float) value;
    }

    @Override
    public synchronized BigDecimal getBigDecimal(int column) throws SQLException {
        String text = getString(column);
        if (text == null) {
            return null;
        }
        try {
            return new BigDecimal(text.trim());
        } catch (NumberFormatException e) {
            throw SqlErrors.of("not a number: " + text, "22018", e);
        }
    }

    @Override
    @SuppressWarnings("deprecation")
    public synchronized BigDecimal getBigDecimal(int column, int scale) throws SQLException {
        BigDecimal value = getBigDecimal(column);
        return value == null ? null : value.setScale(scale, java.math.RoundingMode.HALF_UP);
    }

    @Override
    public synchronized byte[] getBytes(int column) throws SQLException {
        checkOpen();
        byte[] value = rows.getBytes(column);
        if (rows.wasNull()) {
            return null;
        }
        return maxFieldSize > 0 && value != null && value.length > maxFieldSize && isLimited(column)
            ? java.util.Arrays.copyOf(value, maxFieldSize) : value;
    }

    // The rows read a date, time or timestamp of its own kind only (and the
    // day of a timestamp); of another kind they answer null without a NULL.
    // Such a value is converted here from what it is (a text: the date or
    // time it spells), or refused: a value that is not NULL never reads as
    // null.

    /** The column's value as its own kind reads it: a date, time, timestamp or text; null for NULL. */
    private Object ownValue(int column, String getter) throws SQLException {
        Object value;
        switch (typeOf(column)) {
            case Types.DATE:
                value = rows.getDate(column);
                break;
            case Types.TIME:
                value = rows.getTime(column);
                break;
            case Types.TIMESTAMP:
                value = rows.getTimestamp(column);
                break;
            case Types.CHAR:
            case Types.VARCHAR:
            case Types.LONGVARCHAR:
                value = rows.getString(column);
                break;
            default:
                throw new SQLException(getter + " cannot read a value of java.sql.Types " + typeOf(column), "07006");
        }
        return rows.wasNull() ? null : value;
    }

    @Override
    public synchronized java.sql.Date getDate(int column) throws SQLException {
        checkOpen();
        java.sql.Date value = rows.getDate(column);
        if (rows.wasNull()) {
            return null;
        }
        if (value != null) {
            return value;
        }
        if (typeOf(column) == Types.TIME) {
            throw new SQLException("getDate cannot read a TIME", "07006");
        }
        Object own = ownValue(column, "getDate");
        return own == null ? null : Conversions.date(own);
    }

    @Override
    public synchronized java.sql.Time getTime(int column) throws SQLException {
        checkOpen();
        java.sql.Time value = rows.getTime(column);
        if (rows.wasNull()) {
            return null;
        }
        if (value != null) {
            return value;
        }
        if (typeOf(column) == Types.DATE) {
            throw new SQLException("getTime cannot read a DATE", "07006");
        }
        Object own = ownValue(column, "getTime");
        return own == null ? null : Conversions.time(own);
    }

    @Override
    public synchronized java.sql.Timestamp getTimestamp(int column) throws SQLException {
        checkOpen();
        java.sql.Timestamp value = rows.getTimestamp(column);
        if (rows.wasNull()) {
            return null;
        }
        if (value != null) {
            return value;
        }
        Object own = ownValue(column, "getTimestamp");
        return own == null ? null : Conversions.timestamp(own);
    }

    // java.time values and the getters with a calendar read the stored
    // fields themselves, from the value's text: java.sql's classes hold a
    // moment in the JVM's zone, which cannot hold a time in that zone's
    // daylight-saving gap. The same conversions and refusals as the getters
    // of java.sql's classes.

    /** The text of the column's date, time or timestamp (or of its text); null for NULL. */
    private String momentText(int column, String getter, int refusedType) throws SQLException {
        checkOpen();
        // Read first: a column that does not exist, or no row, fails here as
        // in every getter, and a NULL of any type reads as null.
        String text = rows.getString(column);
        if (rows.wasNull()) {
            return null;
        }
        int type = typeOf(column);
        switch (type) {
            case Types.DATE:
            case Types.TIME:
            case Types.TIMESTAMP:
            case Types.CHAR:
            case Types.VARCHAR:
            case Types.LONGVARCHAR:
                break;
            default:
                throw new SQLException(getter + " cannot read a value of java.sql.Types " + type, "07006");
        }
        if (type == refusedType) {
            throw new SQLException(getter + " cannot read a " + (type == Types.TIME ? "TIME" : "DATE"), "07006");
        }
        return text;
    }

    private LocalDate localDate(int column) throws SQLException {
        String text = momentText(column, "getDate", Types.TIME);
        return text == null ? null : Conversions.localDate(text);
    }

    private LocalTime localTime(int column) throws SQLException {
        String text = momentText(column, "getTime", Types.DATE);
        return text == null ? null : Conversions.localTime(text);
    }

    private LocalDateTime localDateTime(int column) throws SQLException {
        String text = momentText(column, "getTimestamp", 0);
        return text == null ? null : Conversions.localDateTime(text);
    }

    // With a calendar the stored value is the moment as the calendar's zone
    // sees it (Conversions.momentIn); without one, the JVM's zone.
    @Override
    public synchronized java.sql.Date getDate(int column, Calendar calendar) throws SQLException {
        if (calendar == null) {
            return getDate(column);
        }
        LocalDate date = localDate(column);
        return date == null ? null : new java.sql.Date(Conversions.momentIn(calendar, date.atStartOfDay()));
    }

    @Override
    public synchronized java.sql.Time getTime(int column, Calendar calendar) throws SQLException {
        if (calendar == null) {
            return getTime(column);
        }
        LocalTime time = localTime(column);
        return time == null ? null
            : new java.sql.Time(Conversions.momentIn(calendar, Conversions.EPOCH_DAY.atTime(time.withNano(0))));
    }

    @Override
    public synchronized java.sql.Timestamp getTimestamp(int column, Calendar calendar) throws SQLException {
        if (calendar == null) {
            return getTimestamp(column);
        }
        LocalDateTime t = localDateTime(column);
        if (t == null) {
            return null;
        }
        java.sql.Timestamp value = new java.sql.Timestamp(Conversions.momentIn(calendar, t.withNano(0)));
        value.setNanos(t.getNano());
        return value;
    }

    @Override
    public synchronized Object getObject(int column) throws SQLException {
        checkOpen();
        Object value;
        switch (typeOf(column)) {
            case Types.INTEGER:
            case Types.SMALLINT:
            case Types.TINYINT: {
                Object exact = integerColumnObject(column);
                if (exact instanceof Long) {
                    long v = (Long) exact;
                    value = v >= Integer.MIN_VALUE && v <= Integer.MAX_VALUE ? (Object) (int) v : exact;
                } else {
                    value = exact;
                }
                break;
            }
            case Types.NUMERIC:
            case Types.DECIMAL:
                value = getBigDecimal(column);
                break;
            case Types.FLOAT:
            case Types.DOUBLE:
            case Types.REAL:
                value = getDouble(column);
                break;
            case Types.DATE:
                value = getDate(column);
                break;
            case Types.TIME:
                value = getTime(column);
                break;
            case Types.TIMESTAMP:
                value = getTimestamp(column);
                break;
            case Types.BIT:
                value = getBoolean(column);
                break;
            case Types.BINARY:
            case Types.VARBINARY:
            case Types.LONGVARBINARY:
                value = getBytes(column);
                break;
            default:
                value = getString(column);
                break;
        }
        return rows.wasNull() ? null : value;
    }

    /**
     * The value of an integer column as a Long, or as a BigDecimal where the column holds a
     * fraction as written (2.5 in an INTEGER column): getObject never drops what is stored. Null
     * for no value.
     */
    private Object integerColumnObject(int column) throws SQLException {
        String text = rows.getString(column);
        if (text == null || text.isEmpty()) {
            return null;
        }
        String digits = text.trim();
        if (digits.indexOf('.') >= 0) {
            try {
                BigDecimal exact = new BigDecimal(digits);
                if (exact.signum() != 0 && exact.stripTrailingZeros().scale() > 0) {
                    return exact;
                }
            } catch (NumberFormatException e) {
                // not the engine's number text: its own reading below
            }
        } else {
            try {
                return Long.parseLong(digits);
            } catch (NumberFormatException e) {
                // beyond 64 bits or no number: the engine's reading below
            }
        }
        return rows.getLong(column);
    }

    @Override
    public synchronized <T> T getObject(int column, Class<T> kind) throws SQLException {
        if (kind == null) {
            throw new SQLException("invalid argument: null class", "HY009");
        }
        Object value;
        if (kind == String.class) {
            value = getString(column);
        } else if (kind == Integer.class) {
            value = getInt(column);
        } else if (kind == Long.class) {
            value = getLong(column);
        } else if (kind == Short.class) {
            value = getShort(column);
        } else if (kind == Byte.class) {
            value = getByte(column);
        } else if (kind == Double.class) {
            value = getDouble(column);
        } else if (kind == Float.class) {
            value = getFloat(column);
        } else if (kind == Boolean.class) {
            value = getBoolean(column);
        } else if (kind == BigDecimal.class) {
            value = getBigDecimal(column);
        } else if (kind == byte[].class) {
            value = getBytes(column);
        } else if (kind == java.sql.Date.class) {
            value = getDate(column);
        } else if (kind == java.sql.Time.class) {
            value = getTime(column);
        } else if (kind == java.sql.Timestamp.class) {
            value = getTimestamp(column);
        } else if (kind == LocalDate.class) {
            value = localDate(column);
        } else if (kind == LocalDateTime.class) {
            value = localDateTime(column);
        } else if (kind == LocalTime.class) {
            value = localTime(column);
        } else if (kind == Object.class) {
            value = getObject(column);
        } else if (kind == java.time.OffsetDateTime.class || kind == java.time.OffsetTime.class
                   || kind == java.time.ZonedDateTime.class || kind == java.time.Instant.class) {
            // A moment needs a zone, which neither the engine nor the value
            // keeps; guessing the JVM's would move the moment with it.
            throw new java.sql.SQLFeatureNotSupportedException(
                "no conversion to " + kind.getName() + ": dates and times are kept without a zone (read a "
                + "LocalDateTime, LocalDate or LocalTime)", "0A000");
        } else {
            throw new java.sql.SQLFeatureNotSupportedException("no conversion to " + kind.getName(), "0A000");
        }
        return rows.wasNull() ? null : kind.cast(value);
    }

    @Override
    public synchronized java.io.Reader getCharacterStream(int column) throws SQLException {
        String text = getString(column);
        return text == null ? null : new java.io.StringReader(text);
    }

    @Override
    public synchronized java.io.InputStream getBinaryStream(int column) throws SQLException {
        byte[] bytes = getBytes(column);
        return bytes == null ? null : new java.io.ByteArrayInputStream(bytes);
    }

    @Override
    public synchronized java.io.InputStream getAsciiStream(int column) throws SQLException {
        String text = getString(column);
        return text == null ? null
            : new java.io.ByteArrayInputStream(text.getBytes(java.nio.charset.StandardCharsets.US_ASCII));
    }

    // By column label: the engine finds the select column of that name once.
    @Override public synchronized String getString(String label) throws SQLException { return getString(columnOf(label)); }
    @Override public synchronized boolean getBoolean(String label) throws SQLException { return getBoolean(columnOf(label)); }
    @Override public synchronized byte getByte(String label) throws SQLException { return getByte(columnOf(label)); }
    @Override public synchronized short getShort(String label) throws SQLException { return getShort(columnOf(label)); }
    @Override public synchronized int getInt(String label) throws SQLException { return getInt(columnOf(label)); }
    @Override public synchronized long getLong(String label) throws SQLException { return getLong(columnOf(label)); }
    @Override public synchronized float getFloat(String label) throws SQLException { return getFloat(columnOf(label)); }
    @Override public synchronized double getDouble(String label) throws SQLException { return getDouble(columnOf(label)); }
    @Override public synchronized byte[] getBytes(String label) throws SQLException { return getBytes(columnOf(label)); }
    @Override public synchronized java.sql.Date getDate(String label) throws SQLException { return getDate(columnOf(label)); }
    @Override public synchronized java.sql.Time getTime(String label) throws SQLException { return getTime(columnOf(label)); }
    @Override public synchronized Object getObject(String label) throws SQLException { return getObject(columnOf(label)); }

    @Override
    public synchronized java.sql.Timestamp getTimestamp(String label) throws SQLException {
        return getTimestamp(columnOf(label));
    }

    @Override
    public synchronized BigDecimal getBigDecimal(String label) throws SQLException {
        return getBigDecimal(columnOf(label));
    }

    @Override
    @SuppressWarnings("deprecation")
    public synchronized BigDecimal getBigDecimal(String label, int scale) throws SQLException {
        return getBigDecimal(columnOf(label), scale);
    }

    @Override
    public synchronized <T> T getObject(String label, Class<T> kind) throws SQLException {
        return getObject(columnOf(label), kind);
    }

    @Override
    public synchronized java.sql.Date getDate(String label, Calendar calendar) throws SQLException {
        return getDate(columnOf(label), calendar);
    }

    @Override
    public synchronized java.sql.Time getTime(String label, Calendar calendar) throws SQLException {
        return getTime(columnOf(label), calendar);
    }

    @Override
    public synchronized java.sql.Timestamp getTimestamp(String label, Calendar calendar) throws SQLException {
        return getTimestamp(columnOf(label), calendar);
    }

    @Override
    public synchronized java.io.Reader getCharacterStream(String label) throws SQLException {
        return getCharacterStream(columnOf(label));
    }

    @Override
    public synchronized java.io.InputStream getBinaryStream(String label) throws SQLException {
        return getBinaryStream(columnOf(label));
    }

    @Override
    public synchronized java.io.InputStream getAsciiStream(String label) throws SQLException {
        return getAsciiStream(columnOf(label));
    }

    // ---- the rest ------------------------------------------------------------

    @Override
    public synchronized java.sql.ResultSetMetaData getMetaData() throws SQLException {
        checkOpen();
        described = true;
        java.sql.ResultSetMetaData description = rows.metaData();
        if (description instanceof ResultSetMetaData) {
            ((ResultSetMetaData) description).owner = this;
        }
        return description;
    }

    @Override
    public synchronized java.sql.Statement getStatement() throws SQLException {
        checkOpen();
        return statement;
    }

    @Override
    public synchronized String getCursorName() throws SQLException {
        checkOpen();
        return "";
    }

    @Override
    public synchronized SQLWarning getWarnings() throws SQLException {
        checkOpen();
        return null;
    }

    @Override
    public synchronized void clearWarnings() throws SQLException {
        checkOpen();
    }

    /**
     * Whether the statement may keep the source for its next run instead of
     * letting it go: the forward cursor walked past the last row (so the
     * source holds no row any more), no positioning or metadata reads it.
     */
    private boolean reusable() {
        return statement != null && drained && !positioned && !described;
    }

    /**
     * The statement runs again or closes: Java lets go of the peer's handle
     * (the statement keeps the peer itself and hands out a new handle), or
     * the statement keeps a drained source for its next run.
     */
    void markClosed() {
        if (closed) {
            return;
        }
        closed = true;
        if (reusable() && statement.keep(rows)) {
            return;
        }
        try {
            rows.release();
        } catch (SQLException e) {
            // the peer is gone already: nothing is left to let go of
        }
    }

    @Override
    public synchronized void close() throws SQLException {
        if (closed) {
            return;
        }
        closed = true;
        if (reusable() && statement.keepClosed(this, rows)) {
            return;
        }
        try {
            rows.closeAndRelease();
        } finally {
            if (statement != null) {
                statement.resultClosed(this);
            }
        }
    }

    @Override
    public synchronized boolean isClosed() {
        return closed;
    }

    @Override
    public synchronized <T> T unwrap(Class<T> iface) throws SQLException {
        return Wrappers.unwrap(this, iface);
    }

    @Override
    public synchronized boolean isWrapperFor(Class<?> iface) {
        return iface.isInstance(this);
    }
}
