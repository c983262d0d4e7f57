// Engine-wide settings of the SQL engine: heap compaction and its counters,
// the significant lengths of index keys, and the release of a native peer by
// its handle.
package com.loma.sql;

public final class SQL {
    static {
        NativeLibrary.load();
    }

    private SQL() {}

    /** Compacts the engine heap now, or when the last running native call leaves. */
    public static void gc() {
        gcN();
    }

    public static native void gcN();

    public static native int getBytesFree();

    public static native int getBytesUsed();

    /** Automatic compaction when more than thresholdKB kilobytes are free. */
    public static native void setAutoGC(boolean on, int thresholdKB);

    public static native void startHeapTrace();

    public static native void stopHeapTrace();

    public static native int getMaxSignificantBytes();

    public static native int getMaxSignificantChars();

    public static native void setMaxSignificantBytes(int n);

    public static native void setMaxSignificantChars(int n);

    public static native void destroy(int handle);
}
