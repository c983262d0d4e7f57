// The conversions of java.sql between Java values and the kinds a value is
// bound or read as: setObject's to its target type, and the date and time
// getters' between dates, times, timestamps and their texts. A value that
// cannot be converted is refused, never read as null: a text that is no
// number with SQLSTATE 22018, a text that is no date or time with 22007, a
// number beyond its target's range with 22003, a pair of kinds without a
// conversion with 07006.
//
// Texts of dates and times: "YYYY-MM-DD" or "DD.MM.YYYY" (the engine's own
// form of a date), either followed by a blank (or "T") and "HH:MM[:SS[.f]]";
// or the time alone. The engine keeps no fraction of a second.
package com.loma.sql;

import java.math.BigDecimal;
import java.math.BigInteger;
import java.math.RoundingMode;
import java.sql.SQLException;
import java.time.DateTimeException;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

final class Conversions {
    private Conversions() {}

    /** The first day of the epoch: the day of a timestamp made of a time alone. */
    static final LocalDate EPOCH_DAY = LocalDate.of(1970, 1, 1);

    private static final Pattern DATE_TIME = Pattern.compile(
        "\\s*(?:(?:(\\d{4})-(\\d{1,2})-(\\d{1,2})|(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}))(?:(?:\\s+|T)(.*?))?|(.*?))\\s*");
    private static final Pattern TIME = Pattern.compile("(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?");

    static SQLException noConversion(Object value, String target) {
        return new SQLException("cannot convert a " + value.getClass().getName() + " to " + target, "07006");
    }

    private static SQLException noNumber(String text) {
        return new SQLException("not a number: " + text, "22018");
    }

    static SQLException noDateTime(String text, String kind) {
        return new SQLException("not a " + kind + ": " + text, "22007");
    }

    // ---- numbers, texts and truth values -----------------------------------

    /** The number a value stands for: a number, a truth value (1 or 0) or a text spelling one. */
    static BigDecimal decimal(Object value, String target) throws SQLException {
        if (value instanceof BigDecimal) {
            return (BigDecimal) value;
        }
        if (value instanceof BigInteger) {
            return new BigDecimal((BigInteger) value);
        }
        if (value instanceof Long || value instanceof Integer || value instanceof Short || value instanceof Byte) {
            return BigDecimal.valueOf(((Number) value).longValue());
        }
        if (value instanceof Double || value instanceof Float) {
            double d = ((Number) value).doubleValue();
            if (Double.isNaN(d) || Double.isInfinite(d)) {
                throw new SQLException("no " + target + " for " + d, "22003");
            }
            return BigDecimal.valueOf(d);
        }
        if (value instanceof Boolean) {
            return (Boolean) value ? BigDecimal.ONE : BigDecimal.ZERO;
        }
        if (value instanceof String) {
            String text = ((String) value).trim();
            try {
                return new BigDecimal(text);
            } catch (NumberFormatException e) {
                throw noNumber((String) value);
            }
        }
        throw noConversion(value, target);
    }

    /** The whole number of a value within [min, max]; a fraction is cut off toward zero, as Java narrows. */
    static long whole(Object value, long min, long max, String target) throws SQLException {
        // The range is tested before the fraction is cut: the cut of a text
        // with a vast exponent ("1E+999999999", "1E-999999999") would work
        // through all the digits it stands for.
        BigDecimal d = decimal(value, target);
        if (d.compareTo(BigDecimal.valueOf(min).subtract(BigDecimal.ONE)) <= 0
                || d.compareTo(BigDecimal.valueOf(max).add(BigDecimal.ONE)) >= 0) {
            throw new SQLException("value out of range for " + target + ": " + value, "22003");
        }
        if (d.abs().compareTo(BigDecimal.ONE) < 0) {
            return 0;
        }
        return d.setScale(0, RoundingMode.DOWN).longValueExact();
    }

    /** More digits than a NUMERIC value has on either side of its point (a double's decimals need 400 at most). */
    private static final int MOST_NUMERIC_DIGITS = 400;

    /**
     * The NUMERIC of a value, rounded half up to scale (none when below 0).
     * A value with more whole digits or decimals than a NUMERIC has is
     * refused (22003) before its digits are written out.
     */
    static BigDecimal numeric(Object value, int scale) throws SQLException {
        BigDecimal d = decimal(value, "NUMERIC");
        long wholeDigits = (long) d.precision() - d.scale();  // |d| < 10^wholeDigits
        if (scale >= 0 && scale <= MOST_NUMERIC_DIGITS && wholeDigits < -scale) {
            return BigDecimal.ZERO.setScale(scale);  // below half a unit of the last decimal
        }
        long decimals = scale >= 0 ? scale : Math.max(d.scale(), 0);
        if (wholeDigits > MOST_NUMERIC_DIGITS || decimals > MOST_NUMERIC_DIGITS) {
            throw new SQLException("value out of range for NUMERIC: " + value, "22003");
        }
        return scale >= 0 ? d.setScale(scale, RoundingMode.HALF_UP) : d;
    }

    static double real(Object value, String target) throws SQLException {
        if (value instanceof Number && !(value instanceof BigDecimal) && !(value instanceof BigInteger)) {
            return ((Number) value).doubleValue();
        }
        if (value instanceof String) {
            try {
                return Double.parseDouble(((String) value).trim());
            } catch (NumberFormatException e) {
                throw noNumber((String) value);
            }
        }
        return decimal(value, target).doubleValue();
    }

    /** A truth value: a number is true when not zero; a text "true", "false" or a number. */
    static boolean truth(Object value) throws SQLException {
        if (value instanceof Boolean) {
            return (Boolean) value;
        }
        if (value instanceof String) {
            String text = ((String) value).trim();
            if (text.equalsIgnoreCase("true")) {
                return true;
            }
            if (text.equalsIgnoreCase("false")) {
                return false;
            }
        }
        return decimal(value, "BOOLEAN").signum() != 0;
    }

    /** The text of a value: numbers as written (no exponent), dates and times in their JDBC escape forms. */
    static String text(Object value) throws SQLException {
        if (value instanceof String) {
            return (String) value;
        }
        if (value instanceof BigDecimal) {
            return ((BigDecimal) value).toPlainString();
        }
        if (value instanceof Number || value instanceof Boolean || value instanceof Character
                || value instanceof java.sql.Date || value instanceof java.sql.Time || value instanceof java.sql.Timestamp) {
            return value.toString();
        }
        // java.time values are written from their fields: through java.sql's
        // classes the JVM's zone would move a time in its daylight-saving gap.
        if (value instanceof LocalDate) {
            return dateText((LocalDate) value);
        }
        if (value instanceof LocalTime) {
            return timeText((LocalTime) value);
        }
        if (value instanceof LocalDateTime) {
            LocalDateTime t = (LocalDateTime) value;
            String fraction = String.format("%09d", t.getNano()).replaceFirst("(\\d)0+$", "$1");
            return dateText(t.toLocalDate()) + ' ' + timeText(t.toLocalTime()) + '.' + fraction;
        }
        throw noConversion(value, "CHAR");
    }

    // ---- dates and times -----------------------------------------------------

    /** A date, a time or both, as a text spells them (a part it lacks is null). */
    static final class Moment {
        final LocalDate date;
        final LocalTime time;

        Moment(LocalDate date, LocalTime time) {
            this.date = date;
            this.time = time;
        }
    }

    static Moment parse(String text, String kind) throws SQLException {
        Matcher m = DATE_TIME.matcher(text);
        if (!m.matches()) {
            throw noDateTime(text, kind);
        }
        try {
            LocalDate date = null;
            String timeText = m.group(8);
            if (m.group(1) != null) {
                date = LocalDate.of(Integer.parseInt(m.group(1)), Integer.parseInt(m.group(2)), Integer.parseInt(m.group(3)));
                timeText = m.group(7);
            } else if (m.group(4) != null) {
                date = LocalDate.of(Integer.parseInt(m.group(6)), Integer.parseInt(m.group(5)), Integer.parseInt(m.group(4)));
                timeText = m.group(7);
            }
            LocalTime time = null;
            if (timeText != null) {
                Matcher t = TIME.matcher(timeText);
                if (!t.matches()) {
                    throw noDateTime(text, kind);
                }
                String fraction = t.group(4) == null ? "0" : (t.group(4) + "00000000").substring(0, 9);
                time = LocalTime.of(Integer.parseInt(t.group(1)), Integer.parseInt(t.group(2)),
                                    t.group(3) == null ? 0 : Integer.parseInt(t.group(3)), Integer.parseInt(fraction));
            }
            return new Moment(date, time);
        } catch (DateTimeException e) {
            throw noDateTime(text, kind);
        }
    }

    /** The text of a date as java.sql.Date writes it: yyyy-mm-dd. */
    private static String dateText(LocalDate date) {
        return String.format("%04d-%02d-%02d", date.getYear(), date.getMonthValue(), date.getDayOfMonth());
    }

    /** The text of a time as java.sql.Time writes it: hh:mm:ss. */
    private static String timeText(LocalTime time) {
        return String.format("%02d:%02d:%02d", time.getHour(), time.getMinute(), time.getSecond());
    }

    // The conversions between dates and times work on their fields, which
    // no zone rule touches; a java.sql value gives its fields in the JVM's
    // zone, as java.sql has it, and a java.util.Date or Calendar those of
    // its moment there.

    /** The day of a value: a date, the day of a timestamp, a text naming a day. */
    static LocalDate localDate(Object value) throws SQLException {
        if (value instanceof LocalDate) {
            return (LocalDate) value;
        }
        if (value instanceof LocalDateTime) {
            return ((LocalDateTime) value).toLocalDate();
        }
        if (value instanceof java.sql.Date) {
            return ((java.sql.Date) value).toLocalDate();
        }
        if (value instanceof String) {
            Moment m = parse((String) value, "date");
            if (m.date == null) {
                throw noDateTime((String) value, "date");
            }
            return m.date;
        }
        if (value instanceof java.util.Calendar
                || value instanceof java.util.Date && !(value instanceof java.sql.Time)) {
            return localDateTime(value).toLocalDate();
        }
        throw noConversion(value, "DATE");
    }

    /** The time of day of a value: a time, the time of a timestamp, a text naming a time. */
    static LocalTime localTime(Object value) throws SQLException {
        if (value instanceof LocalTime) {
            return (LocalTime) value;
        }
        if (value instanceof LocalDateTime) {
            return ((LocalDateTime) value).toLocalTime();
        }
        if (value instanceof java.sql.Time) {
            return ((java.sql.Time) value).toLocalTime();
        }
        if (value instanceof java.sql.Timestamp) {
            return ((java.sql.Timestamp) value).toLocalDateTime().toLocalTime();
        }
        if (value instanceof String) {
            Moment m = parse((String) value, "time");
            if (m.time == null) {
                throw noDateTime((String) value, "time");
            }
            return m.time;
        }
        throw noConversion(value, "TIME");
    }

    /** The moment of a value: a timestamp, a date at midnight, a time on the epoch's first day, a text. */
    static LocalDateTime localDateTime(Object value) throws SQLException {
        if (value instanceof LocalDateTime) {
            return (LocalDateTime) value;
        }
        if (value instanceof LocalDate) {
            return ((LocalDate) value).atStartOfDay();
        }
        if (value instanceof java.sql.Timestamp) {
            return ((java.sql.Timestamp) value).toLocalDateTime();
        }
        if (value instanceof java.sql.Date) {
            return ((java.sql.Date) value).toLocalDate().atStartOfDay();
        }
        if (value instanceof java.sql.Time) {
            return EPOCH_DAY.atTime(((java.sql.Time) value).toLocalTime());
        }
        if (value instanceof String) {
            Moment m = parse((String) value, "timestamp");
            LocalDate day = m.date != null ? m.date : EPOCH_DAY;
            return day.atTime(m.time != null ? m.time : LocalTime.MIDNIGHT);
        }
        if (value instanceof java.util.Calendar) {
            return new java.sql.Timestamp(((java.util.Calendar) value).getTimeInMillis()).toLocalDateTime();
        }
        if (value instanceof java.util.Date) {
            return new java.sql.Timestamp(((java.util.Date) value).getTime()).toLocalDateTime();
        }
        throw noConversion(value, "TIMESTAMP");
    }

    // ---- the Calendar arguments -----------------------------------------------

    // The engine keeps a wall-clock value without a zone; a calendar says in
    // which zone that value is seen: a setter stores the fields its moment
    // has in the calendar's zone, a getter answers the moment whose fields
    // in that zone are the stored ones (a time in the zone's daylight-saving
    // gap as the calendar resolves it). The caller's calendar is not changed.

    /** The fields of a moment as the calendar's zone sees it. */
    static LocalDateTime fieldsIn(java.util.Calendar calendar, java.util.Date moment) {
        java.util.Calendar c = (java.util.Calendar) calendar.clone();
        c.setTimeInMillis(moment.getTime());
        int year = c.get(java.util.Calendar.YEAR);
        if (c.get(java.util.Calendar.ERA) == java.util.GregorianCalendar.BC) {
            year = 1 - year;
        }
        int nanos = moment instanceof java.sql.Timestamp ? ((java.sql.Timestamp) moment).getNanos()
                                                          : c.get(java.util.Calendar.MILLISECOND) * 1_000_000;
        return LocalDateTime.of(year, c.get(java.util.Calendar.MONTH) + 1, c.get(java.util.Calendar.DAY_OF_MONTH),
                                c.get(java.util.Calendar.HOUR_OF_DAY), c.get(java.util.Calendar.MINUTE),
                                c.get(java.util.Calendar.SECOND), nanos);
    }

    /** The moment (milliseconds of the epoch) whose fields in the calendar's zone are these. */
    static long momentIn(java.util.Calendar calendar, LocalDateTime fields) throws SQLException {
        java.util.Calendar c = (java.util.Calendar) calendar.clone();
        c.clear();
        int year = fields.getYear();
        if (year <= 0) {
            c.set(java.util.Calendar.ERA, java.util.GregorianCalendar.BC);
            year = 1 - year;
        }
        c.set(year, fields.getMonthValue() - 1, fields.getDayOfMonth(), fields.getHour(), fields.getMinute(),
              fields.getSecond());
        c.set(java.util.Calendar.MILLISECOND, fields.getNano() / 1_000_000);
        long moment;
        try {
            moment = c.getTimeInMillis();
        } catch (IllegalArgumentException e) {  // a strict calendar refusing a time its zone skips
            throw new SQLException("no moment at " + fields + " in the calendar's zone", "22008", e);
        }
        // A time in the zone's gap moves as the calendar resolves it; a day the
        // calendar lacks (a GregorianCalendar's 1582-10-05 to 1582-10-14) would
        // move ten days on, so it is refused.
        if (c.get(java.util.Calendar.DAY_OF_MONTH) != fields.getDayOfMonth()
                || c.get(java.util.Calendar.MONTH) + 1 != fields.getMonthValue()) {
            throw noJavaSqlDay(fields.toLocalDate(), "the calendar's");
        }
        return moment;
    }

    // The engine's calendar is the Gregorian one for every year; java.sql.Date
    // and java.sql.Timestamp count days on one without 1582-10-05 to
    // 1582-10-14 and turn those ten days into the ten after them. Such a day
    // is refused where one of them is asked for; java.time's classes hold it.
    private static final LocalDate FIRST_SKIPPED = LocalDate.of(1582, 10, 5);
    private static final LocalDate LAST_SKIPPED = LocalDate.of(1582, 10, 14);

    private static LocalDate javaSqlDay(LocalDate day, String kind) throws SQLException {
        if (!day.isBefore(FIRST_SKIPPED) && !day.isAfter(LAST_SKIPPED)) {
            throw noJavaSqlDay(day, "java.sql." + kind + "'s");
        }
        return day;
    }

    private static SQLException noJavaSqlDay(LocalDate day, String calendar) {
        return new SQLException(day + " is no day of " + calendar + " calendar (it skips 1582-10-05 to 1582-10-14): "
                                + "read it with getString or getObject(column, LocalDate.class or LocalDateTime.class)",
                                "22008");
    }

    // java.sql's own classes of the values above, in the JVM's zone.

    static java.sql.Date date(Object value) throws SQLException {
        return value instanceof java.sql.Date ? (java.sql.Date) value : java.sql.Date.valueOf(javaSqlDay(localDate(value), "Date"));
    }

    static java.sql.Time time(Object value) throws SQLException {
        return value instanceof java.sql.Time ? (java.sql.Time) value : java.sql.Time.valueOf(localTime(value));
    }

    static java.sql.Timestamp timestamp(Object value) throws SQLException {
        if (value instanceof java.sql.Timestamp) {
            return (java.sql.Timestamp) value;
        }
        if (value instanceof java.util.Calendar) {
            return new java.sql.Timestamp(((java.util.Calendar) value).getTimeInMillis());
        }
        if (value instanceof java.util.Date && !(value instanceof java.sql.Date) && !(value instanceof java.sql.Time)) {
            return new java.sql.Timestamp(((java.util.Date) value).getTime());
        }
        LocalDateTime moment = localDateTime(value);
        javaSqlDay(moment.toLocalDate(), "Timestamp");
        return java.sql.Timestamp.valueOf(moment);
    }
}
