// The Java class that getObject answers for each java.sql.Types code the
// engine reports.
package com.loma.sql;

import java.sql.Types;

final class JavaTypes {
    private JavaTypes() {}

    static String className(int sqlType) {
        switch (sqlType) {
            case Types.INTEGER:
            case Types.SMALLINT:
            case Types.TINYINT:
                return Integer.class.getName();
            case Types.NUMERIC:
            case Types.DECIMAL:
                return java.math.BigDecimal.class.getName();
            case Types.FLOAT:
            case Types.DOUBLE:
            case Types.REAL:
                return Double.class.getName();
            case Types.DATE:
                return java.sql.Date.class.getName();
            case Types.TIME:
                return java.sql.Time.class.getName();
            case Types.TIMESTAMP:
                return java.sql.Timestamp.class.getName();
            case Types.BIT:
            case Types.BOOLEAN:
                return Boolean.class.getName();
            case Types.BINARY:
            case Types.VARBINARY:
            case Types.LONGVARBINARY:
                return byte[].class.getName();
            default:
                return String.class.getName();
        }
    }
}
