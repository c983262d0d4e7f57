// Test natives of the test copy of liblomasql: engine peers of every kind
// without the SQL layer, and the Java text conversion both ways.
package com.loma.sql;

import java.sql.SQLException;

final class JdbcProbe {
    static {
        NativeLibrary.load();
    }

    static final int DRIVER = 0;
    static final int CONNECTION = 1;
    static final int STATEMENT = 2;
    static final int PREPARED_STATEMENT = 3;
    static final int RESULT_SET = 4;
    static final int RESULT_SET_META_DATA = 5;
    static final int DATABASE_META_DATA = 6;

    private JdbcProbe() {}

    static native int newPeer(int kind);

    static native int peersAlive();

    /** A result set over rows of every value type (see probe_natives.cpp). */
    static native int newValueResultSet();

    /** A database metadata peer over a directory. */
    static native int newMetaData(String directory, String url);

    static native byte[] toCodePage(String text) throws SQLException;

    static native String fromCodePage(byte[] bytes);

    /** From now on the n-th write to a file fails as on a full disk; 0: none. */
    static native void failWrite(int n);
}
