// The numbers the number getters read from a text value (a column of a
// character type). The text, blanks around it aside as getBigDecimal trims
// them, must be a decimal number as BigDecimal writes one: a sign, ASCII
// digits with at most one point, an exponent; anything else is refused with
// SQLSTATE 22018, as getBigDecimal refuses it. The whole-number getters take
// the whole part (toward zero) and refuse one beyond 64 bits with 22003;
// getDouble answers the nearest double and refuses a number beyond the
// double's range with 22003.
//
// The text is scanned once and no BigInteger is made: a memo of millions of
// digits, or an exponent of a billion, costs no more than the text's length.
package com.loma.sql;

import java.sql.SQLException;

final class TextNumbers {
    private TextNumbers() {}

    // An exponent beyond this lies beyond every text's digits: it is kept at
    // this bound, which decides the answer as well as the exponent itself.
    private static final long EXPONENT_BOUND = 1_000_000_000L;

    /** Where the parts of a decimal number lie in its text. */
    private static final class Parts {
        boolean negative;
        int digitsStart;  // the digits before the point
        int digitsEnd;
        int fractionStart; // the digits after the point
        int fractionEnd;
        long exponent;
    }

    /** The whole part of the number the text spells. */
    static long wholeOf(String text) throws SQLException {
        Parts parts = partsOf(text);
        int whole = parts.digitsEnd - parts.digitsStart;
        int all = whole + parts.fractionEnd - parts.fractionStart;
        // The i-th significant digit of the digits before and after the point.
        int first = 0;
        while (first < all && digitAt(text, parts, first) == 0) {
            first++;
        }
        if (first == all) {
            return 0;
        }
        // Digits before the point once the exponent has moved it, the leading zeros left out.
        long count = whole + parts.exponent - first;
        if (count <= 0) {
            return 0;
        }
        if (count > 19) {  // at least 10^19, beyond 64 bits
            throw outOfRange(text);
        }
        long negated = 0;  // the magnitude negated: it reaches Long.MIN_VALUE
        try {
            for (int i = first; i < first + count; i++) {
                int digit = i < all ? digitAt(text, parts, i) : 0;
                negated = Math.subtractExact(Math.multiplyExact(negated, 10), digit);
            }
        } catch (ArithmeticException e) {
            throw outOfRange(text);
        }
        if (parts.negative) {
            return negated;
        }
        if (negated == Long.MIN_VALUE) {
            throw outOfRange(text);
        }
        return -negated;
    }

    /** The double nearest to the number the text spells. */
    static double doubleOf(String text) throws SQLException {
        partsOf(text);  // refuses what Double.parseDouble would take besides (NaN, 0x1p3, 2d)
        double value = Double.parseDouble(text);
        if (Double.isInfinite(value)) {
            throw SqlErrors.of("value out of range for getDouble: " + shown(text), "22003");
        }
        return value;
    }

    private static int digitAt(String text, Parts parts, int i) {
        int whole = parts.digitsEnd - parts.digitsStart;
        return text.charAt(i < whole ? parts.digitsStart + i : parts.fractionStart + i - whole) - '0';
    }

    /** Whether the number the text spells is other than zero. */
    static boolean isNonZero(String text) throws SQLException {
        Parts parts = partsOf(text);
        for (int i = parts.digitsStart; i < parts.fractionEnd; i++) {
            char c = text.charAt(i);
            if (c >= '1' && c <= '9') {
                return true;
            }
        }
        return false;
    }

    private static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    private static Parts partsOf(String text) throws SQLException {
        int end = text.length();
        int at = 0;
        while (at < end && text.charAt(at) <= ' ') {
            at++;
        }
        while (end > at && text.charAt(end - 1) <= ' ') {
            end--;
        }
        Parts parts = new Parts();
        if (at < end && (text.charAt(at) == '+' || text.charAt(at) == '-')) {
            parts.negative = text.charAt(at) == '-';
            at++;
        }
        parts.digitsStart = at;
        while (at < end && isDigit(text.charAt(at))) {
            at++;
        }
        parts.digitsEnd = at;
        if (at < end && text.charAt(at) == '.') {
            at++;
        }
        parts.fractionStart = at;
        while (at < end && isDigit(text.charAt(at))) {
            at++;
        }
        parts.fractionEnd = at;
        boolean digits = parts.digitsEnd > parts.digitsStart || parts.fractionEnd > parts.fractionStart;
        if (digits && at < end && (text.charAt(at) == 'e' || text.charAt(at) == 'E')) {
            at++;
            boolean negative = false;
            if (at < end && (text.charAt(at) == '+' || text.charAt(at) == '-')) {
                negative = text.charAt(at) == '-';
                at++;
            }
            int exponentStart = at;
            long exponent = 0;
            while (at < end && isDigit(text.charAt(at))) {
                exponent = Math.min(EXPONENT_BOUND, exponent * 10 + (text.charAt(at) - '0'));
                at++;
            }
            if (at == exponentStart) {
                digits = false;  // an exponent without digits
            }
            parts.exponent = negative ? -exponent : exponent;
        }
        if (!digits || at != end) {
            throw SqlErrors.of("not a number: " + shown(text), "22018");
        }
        return parts;
    }

    private static SQLException outOfRange(String text) {
        return SqlErrors.of("value out of range for getLong: " + shown(text), "22003");
    }

    /** The text for a message: a memo may be megabytes long. */
    private static String shown(String text) {
        return text.length() <= 60 ? text : text.substring(0, 60) + "...";
    }
}
