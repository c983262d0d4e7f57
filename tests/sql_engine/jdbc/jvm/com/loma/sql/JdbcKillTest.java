// Durability through java.sql with a killed JVM. A child JVM opens the driver
// through DriverManager and runs a seed's random transactions
// (TransactionWorkload: inserts, updates and deletes over indexed tables
// with a memo column, the second worker's tables enciphered, statement batches, prepared statements, auto-commit,
// commits and rollbacks) on two connections at once, each in its own thread
// on its own tables (so two commits, each with its own recovery file, may be
// under way when the kill comes), writing "ACK w n" each time worker w's
// n-th committing transaction's commit() has returned. The parent kills it
// (destroyForcibly) at a random moment. The next child opens the directory
// as an application does after a crash (connect; on 810 Driver.recover and
// connect again), checks that VERIFY TABLE passes and that each index finds
// what a full scan finds, and reports the rows; the parent checks that each
// worker's tables hold exactly its model after its acknowledged commits, or
// after one more (a commit that returned just before the kill, unreported):
// never a part of a transaction, never a rolled-back change. Rounds go on in
// the same directory; a last child only checks. Without arguments it is the
// bounded run of the test suite; a longer run is one command:
//   bash tools/run_jdbc_kill.sh --seed 1 --seeds 50 --rounds 8
package com.loma.sql;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;

import com.loma.sql.TransactionWorkload.End;
import com.loma.sql.TransactionWorkload.Generator;
import com.loma.sql.TransactionWorkload.Model;
import com.loma.sql.TransactionWorkload.Op;
import com.loma.sql.TransactionWorkload.Tables;
import com.loma.sql.TransactionWorkload.Tx;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;

public final class JdbcKillTest {
    private JdbcKillTest() {}

    /** Transactions a child runs before it waits to be killed. */
    private static final int CHILD_TRANSACTIONS = 400;
    /** Connections of a child, each in its own thread on its own tables, committing at the same time. */
    private static final int WORKERS = 2;
    /** Longest wait for a child's first line or its acknowledgements, in seconds (a hang, not a speed). */
    private static final int CHILD_WAIT_SECONDS = 60;

    static String url(Path dir) {
        return "jdbc:odbc:loma:" + dir;
    }

    public static void main(String[] args) throws Exception {
        if (args.length > 0 && args[0].equals("--child")) {
            child(Path.of(args[1]), Long.parseLong(args[2]), Integer.parseInt(args[3]), args[4].equals("create"));
            return;
        }
        long firstSeed = 1;
        int seeds = 2;
        int rounds = 2;
        for (int i = 0; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--seed": firstSeed = Long.parseLong(args[i + 1]); break;
                case "--seeds": seeds = Integer.parseInt(args[i + 1]); break;
                case "--rounds": rounds = Integer.parseInt(args[i + 1]); break;
                default: throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        int recoveries = 0;
        for (long seed = firstSeed; seed < firstSeed + seeds; seed++) {
            Path dir = Files.createTempDirectory("jdbckill");
            try {
                recoveries += runSeed(dir, seed, rounds);
            } finally {
                JdbcExecutionTest.deleteTree(dir);
            }
        }
        System.out.println(seeds + " seed(s) of " + rounds + " kill(s), " + recoveries + " recovery run(s)");
        Checks.finish("JdbcKillTest");
    }

    // ---- the parent -----------------------------------------------------------

    /**
     * Rounds of child and kill over one directory, then a last child that only
     * checks; the number of rounds whose check needed recovery. The driver
     * keeps a directory to its process while the process lives, so every
     * look at the tables is made by a child: each child first opens the
     * directory as an application after a crash does, checks it and reports
     * its rows, and only then runs its transactions.
     */
    static int runSeed(Path dir, long seed, int rounds) throws Exception {
        Random timing = new Random(seed * 7919);
        int recoveries = 0;
        Model[] model = new Model[WORKERS];
        Model[] next = new Model[WORKERS];
        Tx[] nextTx = new Tx[WORKERS];
        for (int w = 0; w < WORKERS; w++) {
            model[w] = new Model();
            next[w] = model[w];
        }
        int[] acked = new int[WORKERS];
        for (int round = 0; round <= rounds; round++) {
            long childSeed = seed * 1000 + round;
            String where = "seed " + seed + " round " + round;
            boolean last = round == rounds;
            // The files as the kill left them, kept when the check fails.
            Path left = copyOf(dir);
            Child child = Child.start(dir, childSeed, last ? 0 : CHILD_TRANSACTIONS, round == 0);
            try {
                Model[] found = child.awaitReady(where);
                if (found == null) {
                    System.err.println(where + ": the files as the kill left them are in " + left);
                    return recoveries;
                }
                if (child.recovered) recoveries++;
                for (int w = 0; w < WORKERS; w++) {
                    if (!found[w].equals(next[w]) && !found[w].equals(model[w])) {
                        check(false, where + ", tables of worker " + w + " after " + acked[w] + " acknowledged commit(s):"
                            + " they hold neither the last acknowledged state (" + model[w].differenceFrom(found[w])
                            + ") nor the next (" + next[w].differenceFrom(found[w]) + "); the next committing transaction: "
                            + (nextTx[w] == null ? "none" : nextTx[w].ops + " " + nextTx[w].end)
                            + "; the files as the kill left them are in " + left);
                        return recoveries;
                    }
                    model[w] = found[w];
                }
                JdbcExecutionTest.deleteTree(left);
                if (last) break;
                acked = child.killAfter(timing.nextInt(25), timing.nextInt(2500), where);
                if (child.failure != null) {
                    check(false, where + ": the child failed: " + child.failure);
                    return recoveries;
                }
            } finally {
                child.end();
            }
            // Each worker's transactions replayed on its model: the
            // acknowledged ones, then the next committing one as the other
            // state its tables may hold.
            for (int w = 0; w < WORKERS; w++) {
                Generator gen = new Generator(workerSeed(childSeed, w), tablesOf(w));
                next[w] = null;
                int committed = 0;
                while (next[w] == null) {
                    Tx tx = gen.next(model[w]);
                    if (tx.end == End.ROLLBACK) continue;
                    if (committed == acked[w]) {
                        next[w] = tx.after;
                        nextTx[w] = tx;
                    } else {
                        model[w] = tx.after;
                        committed++;
                    }
                }
            }
        }
        return recoveries;
    }

    /** The tables of a worker: each works on its own pair, so their commits never wait for each other. */
    static Tables tablesOf(int worker) {
        return new Tables(worker == 0 ? "" : Integer.toString(worker + 1));
    }

    /** The passphrase of the enciphered tables: those of worker 1. */
    private static final String PASSPHRASE = "kill-geheim";

    static String[] encipheredTables() {
        Tables t = tablesOf(1);
        return new String[] {t.acct, t.log};
    }

    /** Gives a connection the key of the enciphered tables, which must exist. */
    static void givePassphrases(Connection c) throws SQLException {
        try (Statement s = c.createStatement()) {
            for (String table : encipheredTables()) s.executeUpdate("PASSPHRASE '" + PASSPHRASE + "' FOR " + table);
        }
    }

    static long workerSeed(long childSeed, int worker) {
        return childSeed * 16 + worker;
    }

    /**
     * A running child JVM and what it has reported so far. Its standard output
     * goes to a file, read as it grows: a line the child wrote before it was
     * killed is never lost with a pipe's buffer.
     */
    static final class Child {
        final Process process;
        final Path output;
        final Model[] rows = new Model[WORKERS];
        private long readTo;
        private boolean ended;
        boolean ready;
        boolean recovered;
        final int[] acked = new int[WORKERS];
        String failure;

        private Child(Process process, Path output) {
            this.process = process;
            this.output = output;
            for (int w = 0; w < WORKERS; w++) rows[w] = new Model();
        }

        static Child start(Path dir, long seed, int transactions, boolean create) throws IOException {
            String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
            List<String> command = List.of(java, "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp",
                System.getProperty("java.class.path"), JdbcKillTest.class.getName(), "--child", dir.toString(),
                Long.toString(seed), Integer.toString(transactions), create ? "create" : "open");
            Path output = Files.createTempFile("jdbckill", ".out");
            ProcessBuilder builder = new ProcessBuilder(command);
            builder.redirectError(ProcessBuilder.Redirect.INHERIT);
            builder.redirectOutput(output.toFile());
            return new Child(builder.start(), output);
        }

        /** Takes in the complete lines the child has written since the last call. */
        void poll() throws IOException {
            byte[] all = Files.readAllBytes(output);
            int end = all.length;
            // A line still being written may end inside a character.
            while (end > readTo && all[end - 1] != '\n') end--;
            if (end <= readTo) return;
            String lines = new String(all, (int) readTo, (int) (end - readTo), StandardCharsets.UTF_8);
            readTo = end;
            for (String line : lines.split("\n")) take(line);
        }

        private void take(String line) {
            if (line.startsWith("ACK ")) {
                String[] f = line.split(" ");
                acked[Integer.parseInt(f[1])] = Integer.parseInt(f[2]);
            } else if (line.startsWith("ROW ")) {
                String[] f = line.split(" ", 5);
                Model m = rows[Integer.parseInt(f[1])];
                (f[2].equals("ACCT") ? m.acct : m.log).put(Integer.parseInt(f[3]), f[4]);
            } else if (line.startsWith("CHECK ")) {
                check(false, line.substring(6));
            } else if (line.equals("RECOVERED")) {
                recovered = true;
            } else if (line.equals("READY")) {
                ready = true;
            } else if (line.startsWith("FAILED ")) {
                failure = line.substring(7);
            }
        }

        /** Kills the child, takes in its last lines and removes its output file. */
        void end() throws Exception {
            if (ended) return;
            ended = true;
            process.destroyForcibly();
            process.waitFor();
            poll();
            Files.deleteIfExists(output);
        }

        /** The rows of each worker's tables, once the child has checked the directory; null after a failure. */
        Model[] awaitReady(String where) throws Exception {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(CHILD_WAIT_SECONDS);
            while (!ready && failure == null && process.isAlive() && System.nanoTime() < deadline) {
                Thread.sleep(1);
                poll();
            }
            if (!ready) {
                boolean alive = process.isAlive();
                end();
                check(false, where + ": the child did not open the directory: "
                    + (failure != null ? failure : alive ? "it hangs" : "it ended with " + process.exitValue()));
                return null;
            }
            return rows;
        }

        /**
         * Kills the child once its first worker has acknowledged the given
         * number of commits (or finished its transactions), after a further
         * pause of the given microseconds; gives the acknowledged commits of
         * each worker.
         */
        int[] killAfter(int commits, int pauseMicros, String where) throws Exception {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(CHILD_WAIT_SECONDS);
            while (acked[0] < commits && process.isAlive() && failure == null && System.nanoTime() < deadline) {
                Thread.sleep(0, 200_000);
                poll();
            }
            if (process.isAlive()) {
                TimeUnit.MICROSECONDS.sleep(pauseMicros);
            }
            check(process.isAlive() || failure != null, where + ": the child ended before it was killed");
            check(System.nanoTime() < deadline, where + ": the child hangs (" + acked[0] + " acknowledged)");
            end();
            return acked.clone();
        }
    }

    /** A copy of the directory's files in a new temporary directory. */
    static Path copyOf(Path dir) throws IOException {
        Path copy = Files.createTempDirectory("jdbckill-left");
        try (var files = Files.list(dir)) {
            for (Path f : (Iterable<Path>) files::iterator) Files.copy(f, copy.resolve(f.getFileName()));
        }
        return copy;
    }

    // ---- the child ------------------------------------------------------------

    private static PrintStream report;

    private static synchronized void say(String line) {
        report.println(line);
        report.flush();
    }

    /**
     * Opens the directory as an application does after a crash (connect; on
     * 810 recover and connect again), checks it and reports its rows, then
     * runs the seed's transactions, reporting each returned commit, and a
     * wrong update count or any error as "FAILED". Ends when its standard
     * input closes (the parent is gone).
     */
    static void child(Path dir, long seed, int transactions, boolean create) throws Exception {
        report = new PrintStream(new FileOutputStream(FileDescriptor.out), false, StandardCharsets.UTF_8);
        Thread watch = new Thread(() -> {
            try {
                while (System.in.read() >= 0) {
                    // the parent writes nothing; end of input means it is gone
                }
            } catch (IOException e) {
                // the same
            }
            Runtime.getRuntime().halt(3);
        });
        watch.setDaemon(true);
        watch.start();
        Model[] models = new Model[WORKERS];
        try (Connection c = open(dir)) {
            for (int w = 0; w < WORKERS; w++) {
                Tables t = tablesOf(w);
                if (create) {
                    try (Statement s = c.createStatement()) {
                        for (String table : t.create()) s.executeUpdate(table);
                        if (w == 1) {
                            for (String table : encipheredTables()) {
                                s.executeUpdate("ALTER TABLE " + table + " ENCODED ('" + PASSPHRASE + "')");
                            }
                        }
                    }
                } else if (w == 1) {
                    givePassphrases(c);
                }
                models[w] = Model.read(c, t);
                checkTables(c, models[w], t);
                for (Map.Entry<Integer, String> row : models[w].acct.entrySet()) {
                    say("ROW " + w + " ACCT " + row.getKey() + " " + row.getValue());
                }
                for (Map.Entry<Integer, String> row : models[w].log.entrySet()) {
                    say("ROW " + w + " LOG " + row.getKey() + " " + row.getValue());
                }
            }
        } catch (SQLException e) {
            say("FAILED opening the directory: " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage());
            return;
        }
        say("READY");
        Thread[] workers = new Thread[WORKERS];
        for (int w = 0; w < WORKERS; w++) {
            int worker = w;
            workers[w] = new Thread(() -> work(dir, seed, worker, models[worker], transactions), "worker " + w);
            workers[w].start();
        }
        for (Thread worker : workers) worker.join();
        say("DONE");
        if (transactions > 0) Thread.sleep(TimeUnit.SECONDS.toMillis(CHILD_WAIT_SECONDS));
    }

    /** One worker's transactions on its own connection and tables. */
    static void work(Path dir, long seed, int worker, Model model, int transactions) {
        int acked = 0;
        Tx tx = null;
        int step = -1;
        try (Connection c = DriverManager.getConnection(url(dir))) {
            if (worker == 1) givePassphrases(c);
            Generator gen = new Generator(workerSeed(seed, worker), tablesOf(worker));
            for (int t = 0; t < transactions; t++) {
                tx = gen.next(model);
                c.setAutoCommit(tx.end == End.AUTO_COMMIT);
                Model expect = model.copy();
                for (step = 0; step < tx.ops.size(); step++) {
                    Op op = tx.ops.get(step);
                    int wanted = op.apply(expect);
                    int got = op.run(c);
                    if (got != wanted) {
                        say("FAILED worker " + worker + " transaction " + t + ": " + op + " changed " + got + " row(s), not " + wanted);
                        return;
                    }
                }
                step = -1;
                if (tx.end == End.ROLLBACK) {
                    c.rollback();
                    continue;
                }
                if (tx.end == End.COMMIT) c.commit();
                model = tx.after;
                say("ACK " + worker + " " + ++acked);
            }
        } catch (SQLException e) {
            String at = tx == null ? "connect" : step >= 0 ? tx.ops.get(step).toString() : "end of transaction " + tx.end;
            say("FAILED worker " + worker + " " + at + ": " + e.getErrorCode() + " " + e.getSQLState() + " " + e.getMessage());
        }
    }

    /** A connection to the directory, recovered first when the driver asks for it (810). */
    static Connection open(Path dir) throws SQLException {
        try {
            return DriverManager.getConnection(url(dir));
        } catch (SQLException e) {
            if (e.getErrorCode() != 810) throw e;
        }
        say("RECOVERED");
        Driver driver = (Driver) DriverManager.getDriver(url(dir));
        // A log may name the enciphered tables, which no connection has opened yet.
        Map<String, String> keys = new TreeMap<>();
        for (String table : encipheredTables()) keys.put(table, PASSPHRASE);
        if (!driver.recover(url(dir), keys)) say("CHECK recover failed");
        Connection c = DriverManager.getConnection(url(dir));
        // A second connection of the same driver needs no recovery any more.
        DriverManager.getConnection(url(dir)).close();
        return c;
    }

    /** VERIFY TABLE passes, and each index finds the rows a full scan found; "CHECK" lines say what fails. */
    static void checkTables(Connection c, Model found, Tables t) throws SQLException {
        try (Statement s = c.createStatement()) {
            for (String verify : new String[] {"VERIFY TABLE " + t.acct, "VERIFY TABLE " + t.acct + " INDEX",
                                               "VERIFY TABLE " + t.log, "VERIFY TABLE " + t.log + " INDEX"}) {
                try {
                    s.executeUpdate(verify);
                } catch (SQLException e) {
                    say("CHECK " + verify + ": " + e.getMessage());
                }
            }
        }
        Map<String, Integer> names = new TreeMap<>();
        for (String row : found.acct.values()) names.merge(TransactionWorkload.fields(row)[0], 1, Integer::sum);
        Map<Integer, Integer> txs = new TreeMap<>();
        for (String row : found.log.values()) txs.merge(Integer.parseInt(row.substring(0, row.indexOf('|'))), 1, Integer::sum);
        try (PreparedStatement byId = c.prepareStatement("SELECT COUNT(*) FROM " + t.acct + " WHERE ID = ?");
             PreparedStatement byName = c.prepareStatement("SELECT COUNT(*) FROM " + t.acct + " WHERE NAME = ?");
             PreparedStatement byLogId = c.prepareStatement("SELECT COUNT(*) FROM " + t.log + " WHERE ID = ?");
             PreparedStatement byTx = c.prepareStatement("SELECT COUNT(*) FROM " + t.log + " WHERE TX = ?")) {
            int last = found.acct.isEmpty() ? 0 : found.acct.lastKey();
            for (int id = 1; id <= last + 1; id++) {
                byId.setInt(1, id);
                agree(found.acct.containsKey(id) ? 1 : 0, count(byId), t.acct + " ID = " + id);
            }
            for (int n = 0; n < 40; n++) {
                byName.setString(1, "N" + n);
                agree(names.getOrDefault("N" + n, 0), count(byName), t.acct + " NAME = N" + n);
            }
            int lastLog = found.log.isEmpty() ? 0 : found.log.lastKey();
            for (int id = 1; id <= lastLog + 1; id++) {
                byLogId.setInt(1, id);
                agree(found.log.containsKey(id) ? 1 : 0, count(byLogId), t.log + " ID = " + id);
            }
            for (int tx = 0; tx < 30; tx++) {
                byTx.setInt(1, tx);
                agree(txs.getOrDefault(tx, 0), count(byTx), t.log + " TX = " + tx);
            }
        }
    }

    private static void agree(int scanned, int indexed, String what) {
        if (scanned != indexed) say("CHECK " + what + ": " + indexed + " row(s) through the index, " + scanned + " in a full scan");
    }

    static int count(PreparedStatement p) throws SQLException {
        try (ResultSet r = p.executeQuery()) {
            r.next();
            return r.getInt(1);
        }
    }
}
