// The JNI method of libtarvokf from a real JVM on the cases of
// entry_cases.tsv, which the tarvo_msg and tarvo_str tests share: the same
// code, premium and message bytes. Exits with status 1 on the first mismatch.

import de.kelu.mirt.products.qv.kfz.TARVOKF;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;

public class FleetEntryTest {
    private static byte[] unescape(String text) {
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        for (int i = 0; i < text.length(); i++) {
            char ch = text.charAt(i);
            if (ch == '\\' && i + 3 < text.length() && text.charAt(i + 1) == 'x') {
                out.write(Integer.parseInt(text.substring(i + 2, i + 4), 16));
                i += 3;
            } else {
                out.write(ch);
            }
        }
        return out.toByteArray();
    }

    private static void fail(String what) {
        System.err.println("FAILED: " + what);
        System.exit(1);
    }

    public static void main(String[] args) throws IOException {
        List<String> lines = Files.readAllLines(Paths.get(args[0]), StandardCharsets.US_ASCII);
        TARVOKF kernel = new TARVOKF();
        boolean header = true;
        int count = 0;
        for (String line : lines) {
            if (line.isEmpty() || line.startsWith("#")) continue;
            if (header) {
                header = false;
                continue;
            }
            String[] cols = Arrays.copyOf(line.split("\t", -1), 5);
            for (int i = 0; i < cols.length; i++) if (cols[i] == null) cols[i] = "";
            double[] in = new double[121];
            if (!cols[1].isEmpty()) {
                for (String pair : cols[1].split(",")) {
                    String[] kv = pair.split("=");
                    in[Integer.parseInt(kv[0])] = Double.parseDouble(kv[1]);
                }
            }
            double[] out = {-1, -1, -1};
            byte[] msg = new byte[401];
            int code = kernel.tarvoNative(in, out, msg);
            if (code != Integer.parseInt(cols[2])) fail(cols[0] + ": code " + code);
            if (Double.compare(out[0], Double.parseDouble(cols[3])) != 0) fail(cols[0] + ": premium " + out[0]);
            byte[] expected = unescape(cols[4]);
            for (int i = 0; i < 401; i++) {
                byte want = i < expected.length ? expected[i] : 0;
                // after a success the message buffer carries nothing to compare
                if (expected.length > 0 && msg[i] != want) {
                    fail(cols[0] + ": message byte " + i);
                }
            }
            count++;
        }
        if (count < 8) fail("only " + count + " cases");
        System.out.println("FleetEntryTest: " + count + " cases");
    }
}
