// The checks of the driver's JVM tests: failures are counted and printed,
// and finish() ends the run non-zero when there was one.
package com.loma.sql;

import java.sql.SQLException;

final class Checks {
    private static int failures;

    private Checks() {}

    interface Action {
        Object run() throws Exception;
    }

    static void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.err.println("FAILED: " + what);
        }
    }

    static void checkEq(Object expected, Object actual, String what) {
        boolean same = expected == null ? actual == null
            : expected instanceof byte[] ? java.util.Arrays.equals((byte[]) expected, (byte[]) actual)
            : expected.equals(actual);
        check(same, what + ": expected <" + expected + "> got <" + actual + ">");
    }

    /** The SQLSTATE the action fails with, or "none". */
    static String stateOf(Action action) {
        try {
            action.run();
            return "none";
        } catch (SQLException e) {
            return e.getSQLState();
        } catch (Exception e) {
            return e.getClass().getSimpleName();
        }
    }

    /** "code SQLSTATE message" of the SQLException the action throws, or "none: result". */
    static String failure(Action action) {
        try {
            return "none: " + action.run();
        } catch (SQLException e) {
            return e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage();
        } catch (Exception e) {
            return e.toString();
        }
    }

    static void finish(String test) {
        if (failures > 0) {
            System.err.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println(test + " passed");
    }
}
