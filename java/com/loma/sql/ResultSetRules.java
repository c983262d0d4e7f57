// What the driver's result sets are, checked in one place for connections,
// statements and result sets: read-only, scrolled forward or positioned
// among all rows when scroll-insensitive, held over a commit (a result keeps
// its rows until it is closed), fetched forward.
package com.loma.sql;

import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;

final class ResultSetRules {
    private ResultSetRules() {}

    static void checkKind(int type, int concurrency, int holdability) throws SQLException {
        if (type != java.sql.ResultSet.TYPE_FORWARD_ONLY && type != java.sql.ResultSet.TYPE_SCROLL_INSENSITIVE) {
            throw new SQLFeatureNotSupportedException("result set type " + type + " is not supported", "0A000");
        }
        if (concurrency != java.sql.ResultSet.CONCUR_READ_ONLY) {
            throw new SQLFeatureNotSupportedException("result sets are read-only", "0A000");
        }
        checkHoldability(holdability);
    }

    static void checkHoldability(int holdability) throws SQLException {
        if (holdability != java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT) {
            throw new SQLFeatureNotSupportedException("result sets are held over a commit: a commit closes none",
                                                      "0A000");
        }
    }

    static void checkFetchDirection(int direction) throws SQLException {
        if (direction != java.sql.ResultSet.FETCH_FORWARD) {
            throw new SQLFeatureNotSupportedException("rows are fetched forward", "0A000");
        }
    }

    /** The value when it is not negative; else SQLSTATE HY024 naming it. */
    static int nonNegative(int value, String what) throws SQLException {
        if (value < 0) {
            throw new SQLException("negative " + what + ": " + value, "HY024");
        }
        return value;
    }
}
