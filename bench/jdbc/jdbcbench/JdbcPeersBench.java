// This driver next to the embedded Java engines in one JVM: every installed
// peer gets a directory of its own under --dir, the same table and index,
// the same prepared statements. After a warm-up round (for the JIT) the
// cases run round-robin over the engines, --runs times, and the best run of
// each counts. Prints the durability mode of each engine and one table: time
// per operation and this driver's time as a share of each peer's (below 1:
// faster). Exits with 1 when the engines' checksums disagree. With --tsv the
// lines that describe the run start with "# ", and the table is one line a
// case and peer, tab-separated: case, peer, this driver's seconds, the peer's
// seconds, "same" or "differ" (the two checksums), for a script to merge.
// --reporting runs the reporting workload instead (see Reporting): the
// schema at --scale (1: LINEITEM about 600,000 rows), eight queries, best of
// --runs (3 unless given), each run cancelled after --timeout seconds (60);
// --plans prints this driver's plan of each query first; --primary-keys
// has the peers declare each table's key as its PRIMARY KEY, --sqlite-wal
// runs the SQLite driver in WAL mode. With --cpu the
// time of an operation is the process's CPU time over the run (all threads,
// the JVM's own included) over its operations instead of the wall time: on
// a machine that other work keeps busy it shows what the cases themselves
// cost, a wait for a lock or a cache line shared between cores included,
// a wait for a core not. --reader-waits runs the reader-next-to-writers
// workload instead (see ReaderWaits), this driver alone: --writers (1,4,8),
// then a writer beside --joining readers (6,8; either "none" for none), --seconds
// a round (5), --runs rounds of each (3 unless given).
//
//   java -cp lomasql.jar:<peer jars>:jdbc-peers-bench.jar jdbcbench.JdbcPeersBench
//        --dir D [--rows 100000] [--runs 5] [--lookups 20000] [--inserts 200]
//        [--scans 3] [--ranges 400] [--only <case substring>]... [--peers a,b] [--shipped-defaults] [--tsv] [--cpu]
//        [--reporting [--scale 1] [--timeout 60] [--plans] [--primary-keys] [--sqlite-wal]]
//        [--reader-waits [--writers 1,4,8] [--joining 6,8] [--seconds 5]]
package jdbcbench;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.sql.Connection;
import java.sql.SQLException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.stream.Stream;

public final class JdbcPeersBench {
    private int rows = 100_000;
    private int runs = 5;
    private int lookups = 20_000;
    private int inserts = 200;
    private int scans = 3;
    private int ranges = 400;
    private final List<String> only = new ArrayList<>();
    private String peerFilter = "";
    private boolean shippedDefaults;
    private boolean tsv;
    private boolean cpu;
    private Path base;
    private boolean reporting;
    private double scale = 1;
    private int timeout = 60;
    private boolean plans;
    private boolean primaryKeys;
    private boolean sqliteWal;
    private boolean runsGiven;
    private boolean readerWaits;
    private int[] writers = {1, 4, 8};
    private int[] joining = {6, 8};
    private double seconds = 5;

    public static void main(String[] args) throws Exception {
        JdbcPeersBench bench = new JdbcPeersBench();
        bench.parse(args);
        System.exit(bench.run());
    }

    private void parse(String[] args) {
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            String v = i + 1 < args.length ? args[i + 1] : null;
            switch (a) {
                case "--rows": rows = Integer.parseInt(v); i++; break;
                case "--runs": runs = Integer.parseInt(v); runsGiven = true; i++; break;
                case "--lookups": lookups = Integer.parseInt(v); i++; break;
                case "--inserts": inserts = Integer.parseInt(v); i++; break;
                case "--scans": scans = Integer.parseInt(v); i++; break;
                case "--ranges": ranges = Integer.parseInt(v); i++; break;
                case "--only": only.add(v.toLowerCase(Locale.ROOT)); i++; break;
                case "--peers": peerFilter = v.toLowerCase(Locale.ROOT); i++; break;
                case "--dir": base = Paths.get(v); i++; break;
                case "--shipped-defaults": shippedDefaults = true; break;
                case "--tsv": tsv = true; break;
                case "--cpu": cpu = true; break;
                case "--reporting": reporting = true; break;
                case "--scale": scale = Double.parseDouble(v); i++; break;
                case "--timeout": timeout = Integer.parseInt(v); i++; break;
                case "--plans": plans = true; break;
                case "--primary-keys": primaryKeys = true; break;
                case "--sqlite-wal": sqliteWal = true; break;
                case "--reader-waits": readerWaits = true; break;
                case "--writers": writers = counts(v); i++; break;
                case "--joining": joining = counts(v); i++; break;
                case "--seconds": seconds = Double.parseDouble(v); i++; break;
                default: throw new IllegalArgumentException("unknown argument " + a);
            }
        }
        if (base == null) {
            throw new IllegalArgumentException("--dir <scratch directory> is required");
        }
    }

    /** A list of thread counts, "none" for none. */
    private static int[] counts(String v) {
        return v.equals("none") ? new int[0] : Arrays.stream(v.split(",")).mapToInt(Integer::parseInt).toArray();
    }

    private boolean wanted(Peer p) {
        if (peerFilter.isEmpty() || p.name.equals("lomasql")) {
            return true;
        }
        return Arrays.stream(peerFilter.split(",")).anyMatch(f -> p.name.toLowerCase(Locale.ROOT).equals(f));
    }

    private int opsOf(int which) {
        if (Workload.isRange(which)) {
            return ranges;
        }
        switch (which) {
            case 0: return lookups;
            case 1: return inserts;
            case 2:
            case 3: return scans;
            default: return which >= Workload.FIRST_COMMITS ? inserts : lookups;
        }
    }

    private int run() throws Exception {
        if (readerWaits) {
            return new ReaderWaits(Peer.all(false).get(0), writers, joining, seconds, runsGiven ? runs : 3).run(base);
        }
        List<Peer> peers = new ArrayList<>();
        for (Peer p : Peer.all(shippedDefaults)) {
            if (!wanted(p)) {
                continue;
            }
            if (!p.installed()) {
                System.out.println(note() + "skipped " + p.name + ": " + p.driverClass + " is not on the class path");
                continue;
            }
            peers.add(p);
        }
        if (reporting) {
            // Queries write nothing: one H2 (its +sync twin would only repeat it).
            peers.removeIf(p -> p.afterCommit != null);
            return new Reporting(peers, scale, runsGiven ? runs : 3, timeout, only, tsv, plans, primaryKeys, sqliteWal).run(base);
        }
        List<Integer> cases = new ArrayList<>();
        for (int c = 0; c < Workload.CASES.length; c++) {
            String name = Workload.CASES[c].toLowerCase(Locale.ROOT);
            if (only.isEmpty() || only.stream().anyMatch(name::contains)) {
                cases.add(c);
            }
        }

        System.out.printf(note() + "rows %d, best of %d runs after a warm-up; point select: %d lookups a run "
                          + "(from 2, 4, 8 threads: as many shared among them, each its own connection; time a "
                          + "lookup is the run's wall time / lookups), "
                          + "range: %d ranges of %d keys a run (from threads: shared as the lookups), "
                          + "insert+commit: %d rows a run, one commit each (from threads: shared as the lookups, "
                          + "each thread into its own table or all into one); scan and GROUP BY: %d a run%n",
                          rows, runs, lookups, ranges, Workload.RANGE_KEYS, inserts, scans);
        List<Workload> loads = new ArrayList<>();
        List<Connection> connections = new ArrayList<>();
        for (Peer p : peers) {
            p.dir = base.resolve(p.name.replace(' ', '_').replace('+', '_'));
            wipe(p.dir);
            Files.createDirectories(p.dir);
            long t0 = System.nanoTime();
            Connection c = p.connect();
            Workload.load(p, c, rows);
            System.out.printf(note() + "%-12s %-70s loaded in %6.2f s%n", p.name, p.mode, (System.nanoTime() - t0) / 1e9);
            connections.add(c);
            loads.add(new Workload(p, c, rows));
        }

        int n = peers.size();
        double[][] best = new double[Workload.CASES.length][n];
        long[][] sums = new long[Workload.CASES.length][n];
        for (double[] b : best) {
            Arrays.fill(b, Double.MAX_VALUE);
        }
        for (int round = 0; round <= runs; round++) {  // round 0 warms up
            for (int which : cases) {
                int ops = round == 0 ? Math.max(1, opsOf(which) / 4) : opsOf(which);
                for (int e = 0; e < n; e++) {
                    long t0 = now();
                    long sum = loads.get(e).run(which, ops, 12345 + round);
                    double perOp = (now() - t0) / (double) ops;
                    if (round > 0) {
                        best[which][e] = Math.min(best[which][e], perOp);
                        sums[which][e] = mix(sums[which][e], sum);
                    }
                }
            }
        }
        if (cases.contains(1)) {
            for (int e = 0; e < n; e++) {
                sums[1][e] = loads.get(e).insertedChecksum();
            }
        }
        // The commit cases of threads at once are checked by what all of them wrote.
        int lastCommits = -1;
        for (int which : cases) {
            if (which >= Workload.FIRST_COMMITS) {
                lastCommits = which;
            }
        }
        if (lastCommits >= 0) {
            for (int e = 0; e < n; e++) {
                sums[lastCommits][e] = loads.get(e).committedChecksum();
            }
        }
        for (int e = 0; e < n; e++) {
            loads.get(e).close();
            peers.get(e).shutDown(connections.get(e));
        }

        if (tsv) {
            printTsv(peers, cases, best, sums);
            return 0;
        }
        print(peers, cases, best);
        return checksumsAgree(peers, cases, sums) ? 0 : 1;
    }

    private String note() {
        return tsv ? "# " : "";
    }

    /** Wall time, or with --cpu the process's CPU time (every thread's, the JVM's own too), in ns. */
    private long now() {
        if (!cpu) {
            return System.nanoTime();
        }
        return ((com.sun.management.OperatingSystemMXBean) java.lang.management.ManagementFactory
                .getOperatingSystemMXBean()).getProcessCpuTime();
    }

    private static void printTsv(List<Peer> peers, List<Integer> cases, double[][] best, long[][] sums) {
        for (int which : cases) {
            for (int e = 1; e < peers.size(); e++) {
                System.out.printf(Locale.ROOT, "%s\t%s\t%.8e\t%.8e\t%s%n", Workload.CASES[which], peers.get(e).name,
                                  best[which][0] / 1e9, best[which][e] / 1e9,
                                  sums[which][e] == sums[which][0] ? "same" : "differ");
            }
        }
    }

    private static long mix(long sum, long value) {
        return sum * 31 + value;
    }

    private static String time(double nanos) {
        if (nanos >= 10e6) {
            return String.format(Locale.ROOT, "%.1f ms", nanos / 1e6);
        }
        if (nanos >= 1e6) {
            return String.format(Locale.ROOT, "%.2f ms", nanos / 1e6);
        }
        if (nanos >= 10e3) {
            return String.format(Locale.ROOT, "%.1f us", nanos / 1e3);
        }
        return String.format(Locale.ROOT, "%.2f us", nanos / 1e3);
    }

    private void print(List<Peer> peers, List<Integer> cases, double[][] best) {
        int n = peers.size();
        StringBuilder head = new StringBuilder(String.format("%n%-20s", "per operation"));
        for (Peer p : peers) {
            head.append(String.format("%13s", p.name));
        }
        System.out.println(head);
        for (int which : cases) {
            StringBuilder line = new StringBuilder(String.format("%-20s", Workload.CASES[which]));
            for (int e = 0; e < n; e++) {
                line.append(String.format("%13s", time(best[which][e])));
            }
            System.out.println(line);
        }
        System.out.printf("%nlomasql / peer (below 1: lomasql faster)%n");
        System.out.println(head.toString().replace("per operation", "ratio        ").trim());
        for (int which : cases) {
            StringBuilder line = new StringBuilder(String.format("%-20s", Workload.CASES[which]));
            for (int e = 0; e < n; e++) {
                line.append(String.format(Locale.ROOT, "%13.2f", best[which][0] / best[which][e]));
            }
            System.out.println(line);
        }
    }

    private static boolean checksumsAgree(List<Peer> peers, List<Integer> cases, long[][] sums) {
        boolean agree = true;
        for (int which : cases) {
            for (int e = 1; e < peers.size(); e++) {
                if (sums[which][e] != sums[which][0]) {
                    System.out.printf("CHECKSUM MISMATCH in %s: %s %d, %s %d%n", Workload.CASES[which],
                                      peers.get(0).name, sums[which][0], peers.get(e).name, sums[which][e]);
                    agree = false;
                }
            }
        }
        if (agree) {
            System.out.println("checksums of every case agree across the engines");
        }
        return agree;
    }

    static void wipe(Path dir) throws IOException {
        if (!Files.exists(dir)) {
            return;
        }
        try (Stream<Path> walk = Files.walk(dir)) {
            for (Path p : (Iterable<Path>) walk.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(p);
            }
        }
    }
}
