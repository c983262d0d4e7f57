// Calls the tarvo8 kernel through its Java class in a real JVM: the native
// method is found, fills the result code and the Windows-1252 message, and
// leaves the caller's arrays usable. Exit status 0 on success.
import de.kelu.mirt.products.qv.kfz.TARVO8;

import java.nio.charset.Charset;

public class Gen8JvmTest {
    private static void check(boolean condition, String what) {
        if (!condition) {
            System.err.println("FAILED: " + what);
            System.exit(1);
        }
    }

    private static String text(byte[] msg) {
        int length = 0;
        while (length < msg.length && msg[length] != 0) length++;
        return new String(msg, 0, length, Charset.forName("windows-1252"));
    }

    public static void main(String[] args) {
        TARVO8 kernel = new TARVO8();

        // A tariff-2009 liability contract: premium basis 250, outputs 1 and 2 "none".
        double[] in = new double[121];
        int[] slots = {0, 1, 2, 3, 4, 6, 8, 10, 13, 15, 47, 48, 27, 28, 55, 57, 89, 96};
        double[] values = {15, 5, 50, 10, 5, 12000, 2, 5, 61, 1, 1, 20100101, 291, 79, 19700101, 20050101, 250, 8};
        for (int i = 0; i < slots.length; i++) in[slots[i]] = values[i];
        double[] out = {-1, -2, -3};
        byte[] msg = new byte[401];
        msg[0] = 42;
        int rc = kernel.tarvoNative(in, out, msg);
        check(rc == 0, "the contract is priced, got " + rc + " " + text(msg));
        check(out[0] == 250 && out[1] == 999 && out[2] == 999,
              "outputs 250, 999, 999, got " + out[0] + ", " + out[1] + ", " + out[2]);
        check(text(msg).isEmpty(), "no message on success");

        // The same contract with a use code of 3 stops at the first rule, in Windows-1252.
        in[15] = 3;
        out = new double[] {-1, -2, -3};
        rc = kernel.tarvoNative(in, out, msg);
        check(rc == 21, "use code 3 is rejected with code 21, got " + rc);
        check(text(msg).equals("(1) Bitte Nutzungsart eingeben."), "rule text, got " + text(msg));
        check(msg[400] == 0, "the message ends with NUL at byte 400");
        check(out[0] == -1, "no output on a rejected contract");

        // A text with an umlaut arrives as its Windows-1252 byte.
        in[15] = 1;
        in[117] = 2;   // discount protection for a vehicle other than a car
        rc = kernel.tarvoNative(in, out, msg);
        check(rc == 21 && text(msg).equals("Rabattschutz wird nur f\u00fcr PKW angeboten"), "umlaut text, got " + text(msg));
        check(msg[23] == (byte) 0xFC, "\u00fc is the byte 0xFC");
        System.out.println("tarvoNative: ok");
    }
}
