// Runs one input vector through the JNI method of each tariff kernel (or of
// the one named) and prints the result code, the message (decoded from
// Windows-1252) and the outputs.
// Usage: java -Djava.library.path=<kernel dirs> KernelDemo kin.txt [TARVO|TARVO8|TARVOKF]

import de.kelu.mirt.products.qv.kfz.TARVO;
import de.kelu.mirt.products.qv.kfz.TARVO8;
import de.kelu.mirt.products.qv.kfz.TARVOKF;
import java.io.PrintStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

public class KernelDemo {
    interface Kernel {
        int call(double[] in, double[] out, byte[] msg);
    }

    public static void main(String[] args) throws Exception {
        PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
        if (args.length < 1 || args.length > 2) {
            System.err.println("usage: KernelDemo <kin.txt> [TARVO|TARVO8|TARVOKF]");
            System.exit(2);
        }
        String[] words = Files.readString(Path.of(args[0])).trim().split("\\s+");
        double[] in = new double[words.length];
        for (int i = 0; i < words.length; i++) in[i] = Double.parseDouble(words[i]);

        String[] classes = {"TARVO", "TARVO8", "TARVOKF"};
        String[] names = {"libtarvo (TARVO)", "libtarvo8 (TARVO8)", "libtarvokf (TARVOKF)"};
        TARVO tarvo = new TARVO();
        TARVO8 tarvo8 = new TARVO8();
        TARVOKF tarvokf = new TARVOKF();
        Kernel[] kernels = {tarvo::tarvoNative, tarvo8::tarvoNative, tarvokf::tarvoNative};
        for (int k = 0; k < kernels.length; k++) {
            if (args.length == 2 && !args[1].equals(classes[k])) continue;
            double[] outputs = new double[3];
            byte[] msg = new byte[401];
            int code = kernels[k].call(in.clone(), outputs, msg);
            int end = 0;
            while (end < msg.length && msg[end] != 0) end++;
            String message = new String(msg, 0, end, Charset.forName("windows-1252"));
            out.printf("%s via JNI: %s (%d inputs)%n", names[k], Path.of(args[0]).getFileName(), in.length);
            out.printf("  code    %d%n", code);
            out.printf("  message %s%n", message.isEmpty() ? "(none)" : message);
            if (code == 0) {
                out.printf("  outputs %.7f %.7f %.7f%n", outputs[0], outputs[1], outputs[2]);
            }
        }
    }
}
