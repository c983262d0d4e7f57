// liblomasql itself in a JVM: it loads, initialises once, and answers the
// foundation's and the index settings' natives of the SQL class. Exits non-zero on failure.
import com.loma.sql.SQL;

public class LomasqlLoadTest {
    public static void main(String[] args) {
        int used = SQL.getBytesUsed();
        SQL.gcN();
        SQL.setAutoGC(true, 0);
        SQL.startHeapTrace();
        SQL.stopHeapTrace();
        SQL.destroy(12345);  // unknown handle: nothing
        SQL.setAutoGC(false, 1000);
        if (used <= 0 || SQL.getBytesFree() != 0 || SQL.getBytesUsed() != used) {
            System.err.println("unexpected counters: used " + used + " -> " + SQL.getBytesUsed()
                               + ", free " + SQL.getBytesFree());
            System.exit(1);
        }
        // Significant key lengths are kept within 1..100.
        SQL.setMaxSignificantChars(20);
        SQL.setMaxSignificantBytes(500);
        if (SQL.getMaxSignificantChars() != 20 || SQL.getMaxSignificantBytes() != 100) {
            System.err.println("unexpected significant lengths: " + SQL.getMaxSignificantChars()
                               + ", " + SQL.getMaxSignificantBytes());
            System.exit(1);
        }
        System.out.println("LomasqlLoadTest passed");
    }
}
