// Calls the JNI method of all three kernel libraries from one JVM: size
// checks with their Windows-1252 messages, the message copy-out into the
// byte array, null arrays, and concurrent calls across the kernels.
// Exits with status 1 on the first failed check.

import de.kelu.mirt.products.qv.kfz.TARVO;
import de.kelu.mirt.products.qv.kfz.TARVO8;
import de.kelu.mirt.products.qv.kfz.TARVOKF;
import java.nio.charset.Charset;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

public class KernelJniTest {
    interface Kernel {
        int call(double[] in, double[] out, byte[] msg);
    }

    private static final Charset CP1252 = Charset.forName("windows-1252");
    private static int checks = 0;

    private static void check(boolean condition, String what) {
        checks++;
        if (!condition) {
            System.err.println("FAILED: " + what);
            System.exit(1);
        }
    }

    private static byte[] filled(int length, byte value) {
        byte[] bytes = new byte[length];
        Arrays.fill(bytes, value);
        return bytes;
    }

    private static String text(byte[] msg) {
        int end = 0;
        while (end < msg.length && msg[end] != 0) end++;
        return new String(msg, 0, end, CP1252);
    }

    private static void checkSizeReport(String name, Kernel kernel, int inCount, int outCount,
                                        int expectedCode, String expectedText) {
        double[] in = new double[inCount];
        double[] out = new double[outCount];
        Arrays.fill(out, -7.0);
        byte[] msg = filled(600, (byte) 'x');
        int code = kernel.call(in, out, msg);
        check(code == expectedCode, name + ": code " + code + " for " + inCount + "/" + outCount);
        byte[] expected = expectedText.getBytes(CP1252);
        check(Arrays.equals(Arrays.copyOf(msg, expected.length), expected),
              name + ": message bytes " + text(msg));
        for (int i = expected.length; i < 401; i++) {
            check(msg[i] == 0, name + ": byte " + i + " behind the text is NUL");
        }
        for (int i = 401; i < msg.length; i++) {
            check(msg[i] == 'x', name + ": byte " + i + " beyond 401 untouched");
        }
        for (double d : out) check(d == -7.0, name + ": outputs untouched");
    }

    private static void checkKernel(String name, Kernel kernel) {
        String tooFewInputs = "Nicht gen\u00fcgend Eingabeargumente.";
        String tooFewOutputs = "Nicht gen\u00fcgend Platz f\u00fcr Ausgabeargumente.";
        checkSizeReport(name, kernel, 100, 3, 11, tooFewInputs);
        checkSizeReport(name, kernel, 120, 3, 11, tooFewInputs);
        checkSizeReport(name, kernel, 121, 2, 13, tooFewOutputs);
        check(new String(tooFewInputs.getBytes(CP1252), CP1252).equals(tooFewInputs)
              && tooFewInputs.getBytes(CP1252)[9] == (byte) 0xFC, "u-umlaut is byte 0xFC");

        // A full call: whatever the model answers, the message is cut to the
        // array and NUL-terminated, and a one-byte array gets only a NUL.
        double[] in = new double[121];
        double[] out = new double[3];
        byte[] one = filled(1, (byte) 'x');
        int code = kernel.call(in, out, one);
        check(code >= 0, name + ": code " + code);
        check(one[0] == 0, name + ": one-byte message is the empty text");
        byte[] empty = new byte[0];
        check(kernel.call(in, out, empty) == code, name + ": empty message array");
        byte[] large = filled(1000, (byte) 'x');
        check(kernel.call(in, out, large) == code, name + ": same code again");
        check(large[400] == 0 && large[401] == 'x', name + ": 401 bytes written");
        System.out.println(name + ": code " + code + " message \"" + text(large) + "\"");

        // Null arrays are reported, never dereferenced.
        check(kernel.call(null, out, large) == 11, name + ": null input array");
        check(kernel.call(in, null, large) == 13, name + ": null output array");
        check(kernel.call(in, out, null) == code, name + ": null message array");
    }

    public static void main(String[] args) throws Exception {
        TARVO tarvo = new TARVO();
        TARVO8 tarvo8 = new TARVO8();
        TARVOKF tarvokf = new TARVOKF();
        List<Kernel> kernels = List.of(tarvo::tarvoNative, tarvo8::tarvoNative,
                                       tarvokf::tarvoNative);
        String[] names = {"tarvo", "tarvo8", "tarvokf"};
        for (int k = 0; k < kernels.size(); k++) checkKernel(names[k], kernels.get(k));

        // All three libraries in one process, called from several threads at
        // once: every call gives the answer that kernel gave on its own.
        int[] single = new int[3];
        for (int k = 0; k < 3; k++) {
            single[k] = kernels.get(k).call(new double[121], new double[3], new byte[401]);
        }
        AtomicReference<String> failure = new AtomicReference<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 6; t++) {
            final int k = t % 3;
            Thread thread = new Thread(() -> {
                for (int i = 0; i < 2000; i++) {
                    int code = kernels.get(k).call(new double[121], new double[3], new byte[401]);
                    if (code != single[k]) failure.compareAndSet(null, names[k] + " gave " + code);
                    int shortCode = kernels.get(k).call(new double[100], new double[3], new byte[8]);
                    if (shortCode != 11) failure.compareAndSet(null, names[k] + " short " + shortCode);
                }
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) thread.join();
        check(failure.get() == null, "concurrent calls: " + failure.get());
        System.out.println("KernelJniTest: " + checks + " checks passed");
    }
}
