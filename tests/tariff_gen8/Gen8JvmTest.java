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

    public static void main(String[] args) {
        TARVO8 kernel = new TARVO8();
        double[] in = new double[121];
        double[] out = {-1, -2, -3};
        byte[] msg = new byte[401];
        int rc = kernel.tarvoNative(in, out, msg);
        check(rc != 0, "a case without any data must fail, got " + rc);
        int length = 0;
        while (length < msg.length && msg[length] != 0) length++;
        String text = new String(msg, 0, length, Charset.forName("windows-1252"));
        check(length > 0, "the failure brings a message");
        check(msg[400] == 0, "the message ends with NUL at byte 400");
        System.out.println("tarvoNative: " + rc + " " + text);

        // A second call on the same arrays gives the same answer: no state survives a call.
        byte[] again = new byte[401];
        check(kernel.tarvoNative(in, out, again) == rc, "same code on the second call");
        check(java.util.Arrays.equals(msg, again), "same message on the second call");
    }
}
