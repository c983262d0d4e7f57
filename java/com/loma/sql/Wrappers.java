// java.sql.Wrapper for the driver's classes: an object unwraps to itself
// when it is of the asked type; nothing else is wrapped.
package com.loma.sql;

import java.sql.SQLException;

final class Wrappers {
    private Wrappers() {}

    static <T> T unwrap(Object self, Class<T> iface) throws SQLException {
        if (iface.isInstance(self)) {
            return iface.cast(self);
        }
        throw new SQLException("not a wrapper for " + iface.getName(), "HY000");
    }
}
