// The SQLExceptions the driver makes itself, of the java.sql subclass their
// SQLSTATE's class names (as the engine's errors are), so that callers can
// tell a lost connection, bad data or a refused feature by the type alone.
package com.loma.sql;

import java.sql.SQLDataException;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.SQLIntegrityConstraintViolationException;
import java.sql.SQLNonTransientConnectionException;
import java.sql.SQLSyntaxErrorException;
import java.sql.SQLTimeoutException;
import java.sql.SQLTransactionRollbackException;

final class SqlErrors {
    private SqlErrors() {}

    static SQLException of(String reason, String state) {
        return of(reason, state, 0, null);
    }

    static SQLException of(String reason, String state, int code) {
        return of(reason, state, code, null);
    }

    static SQLException of(String reason, String state, Throwable cause) {
        return of(reason, state, 0, cause);
    }

    static SQLException of(String reason, String state, int code, Throwable cause) {
        String kind = state == null || state.length() < 2 ? "" : state.substring(0, 2);
        if ("HYT00".equals(state)) {
            return new SQLTimeoutException(reason, state, code, cause);
        }
        switch (kind) {
            case "42":
                return new SQLSyntaxErrorException(reason, state, code, cause);
            case "40":
                return new SQLTransactionRollbackException(reason, state, code, cause);
            case "0A":
                return new SQLFeatureNotSupportedException(reason, state, code, cause);
            case "08":
                return new SQLNonTransientConnectionException(reason, state, code, cause);
            case "22":
                return new SQLDataException(reason, state, code, cause);
            case "23":
                return new SQLIntegrityConstraintViolationException(reason, state, code, cause);
            default:
                return new SQLException(reason, state, code, cause);
        }
    }
}
