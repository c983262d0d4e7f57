package de.kelu.mirt.products.qv.kfz;

/** Java peer of the native kernel library libtarvokf. */
public class TARVOKF {
    static {
        System.loadLibrary("tarvokf");
    }

    /**
     * Calculates one tariff case: reads at least 121 inputs, writes 3 outputs and,
     * on failure, a Windows-1252 message into msg. Returns the result code (0 = success).
     */
    public native int tarvoNative(double[] in, double[] out, byte[] msg);
}
