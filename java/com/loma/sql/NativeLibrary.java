// Loads liblomasql once per class loader; every class with natives of the
// engine calls load() in its static initialiser.
package com.loma.sql;

public final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {}

    public static synchronized void load() {
        if (!loaded) {
            System.loadLibrary("lomasql");
            loaded = true;
        }
    }
}
