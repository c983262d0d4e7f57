// A reproducible stream of random transactions over two tables with indexes
// and a memo column, and the in-memory model of what they leave behind. The
// killed-JVM test runs the stream through java.sql in a child JVM and replays
// it on the model in the parent: both call next() with the same random source
// and the same model, so they see the same transactions.
//
// Tables: ACCT (ID INTEGER INDEX, NAME CHAR(12) INDEX, BAL INTEGER, NOTE memo)
// and LOG (ID INTEGER INDEX, TX INTEGER INDEX, TXT CHAR(20)). Every value is
// chosen so that it reads back unchanged (no empty memo, no trailing blanks).
package com.loma.sql;

import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;

final class TransactionWorkload {
    private TransactionWorkload() {}

    /** The names of one pair of the tables: ACCT and LOG followed by a suffix. */
    static final class Tables {
        final String acct;
        final String log;

        Tables(String suffix) {
            acct = "ACCT" + suffix;
            log = "LOG" + suffix;
        }

        String[] create() {
            return new String[] {
                "CREATE TABLE " + acct + " (ID INTEGER INDEX, NAME CHAR(12) INDEX, BAL INTEGER, NOTE VARCHAR(4000))",
                "CREATE TABLE " + log + " (ID INTEGER INDEX, TX INTEGER INDEX, TXT CHAR(20))",
            };
        }
    }

    /** The rows of both tables: ACCT by ID as "NAME|BAL|NOTE", LOG by ID as "TX|TXT". */
    static final class Model {
        final TreeMap<Integer, String> acct = new TreeMap<>();
        final TreeMap<Integer, String> log = new TreeMap<>();

        Model copy() {
            Model m = new Model();
            m.acct.putAll(acct);
            m.log.putAll(log);
            return m;
        }

        int nextAcct() {
            return acct.isEmpty() ? 1 : acct.lastKey() + 1;
        }

        int nextLog() {
            return log.isEmpty() ? 1 : log.lastKey() + 1;
        }

        @Override
        public boolean equals(Object o) {
            return o instanceof Model && ((Model) o).acct.equals(acct) && ((Model) o).log.equals(log);
        }

        @Override
        public int hashCode() {
            return acct.hashCode() * 31 + log.hashCode();
        }

        /** A short text naming the first difference from another model, for failure reports. */
        String differenceFrom(Model other) {
            String a = firstDifference("ACCT", acct, other.acct);
            return a != null ? a : firstDifference("LOG", log, other.log);
        }

        private static String firstDifference(String table, TreeMap<Integer, String> mine, TreeMap<Integer, String> theirs) {
            TreeMap<Integer, String> keys = new TreeMap<>(mine);
            keys.putAll(theirs);
            for (Integer id : keys.keySet()) {
                String x = mine.get(id);
                String y = theirs.get(id);
                if (x == null ? y != null : !x.equals(y)) {
                    if (x == null || y == null) return table + " " + id + ": " + clip(y) + " where " + clip(x) + " was expected";
                    int at = 0;
                    while (at < x.length() && at < y.length() && x.charAt(at) == y.charAt(at)) at++;
                    return table + " " + id + " from character " + at + " of " + y.length() + ": " + clip(y.substring(at))
                        + " where " + clip(x.substring(at)) + " (of " + x.length() + ") was expected";
                }
            }
            return null;
        }

        private static String clip(String s) {
            return s == null ? "(no row)" : s.length() > 60 ? s.substring(0, 60) + "..." : s;
        }

        /** Reads both tables through the connection. */
        static Model read(Connection c, Tables t) throws SQLException {
            Model m = new Model();
            try (Statement s = c.createStatement()) {
                try (ResultSet r = s.executeQuery("SELECT ID, NAME, BAL, NOTE FROM " + t.acct)) {
                    while (r.next()) {
                        m.acct.put(r.getInt(1), acctRow(r.getString(2).trim(), r.getInt(3), r.getString(4)));
                    }
                }
                try (ResultSet r = s.executeQuery("SELECT ID, TX, TXT FROM " + t.log)) {
                    while (r.next()) {
                        m.log.put(r.getInt(1), r.getInt(2) + "|" + r.getString(3).trim());
                    }
                }
            }
            return m;
        }
    }

    static String acctRow(String name, int bal, String note) {
        return name + "|" + bal + "|" + note;
    }

    static String[] fields(String row) {
        return row.split("\\|", 3);
    }

    /** One statement: what it does to the model (its expected update count) and how it runs. */
    abstract static class Op {
        final String text;

        Op(String text) {
            this.text = text;
        }

        /** Applies the change to the model and gives the update count it must have. */
        abstract int apply(Model m);

        /** Runs the change; the update count. */
        abstract int run(Connection c) throws SQLException;

        @Override
        public String toString() {
            return text.length() > 80 ? text.substring(0, 80) + "..." : text;
        }
    }

    /** A statement run as text; the model change is given separately. */
    abstract static class TextOp extends Op {
        TextOp(String text) {
            super(text);
        }

        @Override
        int run(Connection c) throws SQLException {
            try (Statement s = c.createStatement()) {
                return s.executeUpdate(text);
            }
        }
    }

    enum End { AUTO_COMMIT, COMMIT, ROLLBACK }

    /** One transaction: its statements, how it ends and the model after it when it commits. */
    static final class Tx {
        final List<Op> ops = new ArrayList<>();
        End end;
        Model after;
    }

    /** The transactions of one seed over a model. */
    static final class Generator {
        private final Random rnd;
        private final Tables t;

        Generator(long seed, Tables tables) {
            rnd = new Random(seed);
            t = tables;
        }

        Tx next(Model model) {
            Tx tx = new Tx();
            int kind = rnd.nextInt(100);
            tx.end = kind < 15 ? End.AUTO_COMMIT : kind < 78 ? End.COMMIT : End.ROLLBACK;
            int count = tx.end == End.AUTO_COMMIT ? 1 : 1 + rnd.nextInt(5);
            Model m = model.copy();
            for (int i = 0; i < count; i++) {
                // A batch under auto-commit commits statement by statement,
                // so it is no single transaction: it runs only inside one.
                Op op = op(m, tx.end != End.AUTO_COMMIT);
                op.apply(m);
                tx.ops.add(op);
            }
            tx.after = m;
            return tx;
        }

        private String name() {
            return "N" + rnd.nextInt(40);
        }

        private static final String LETTERS = "abcdefghijklmnopqrstuvwxyz \u00e4\u00f6\u00fc\u00df0123456789";

        /** A memo text: mostly short, some over a memo block, a few several blocks long. */
        private String note() {
            int shape = rnd.nextInt(10);
            int length = shape < 6 ? 1 + rnd.nextInt(60) : shape < 9 ? 400 + rnd.nextInt(800) : 1500 + rnd.nextInt(2400);
            StringBuilder b = new StringBuilder(length);
            b.append((char) ('A' + rnd.nextInt(26)));
            while (b.length() < length - 1) b.append(LETTERS.charAt(rnd.nextInt(LETTERS.length())));
            b.append((char) ('a' + rnd.nextInt(26)));
            return b.toString();
        }

        private int existingOrNew(TreeMap<Integer, String> rows) {
            if (rows.isEmpty() || rnd.nextInt(10) == 0) {
                return (rows.isEmpty() ? 1 : rows.lastKey()) + 1 + rnd.nextInt(3);
            }
            List<Integer> keys = new ArrayList<>(rows.keySet());
            return keys.get(rnd.nextInt(keys.size()));
        }

        private Op op(Model m, boolean batches) {
            int pick = rnd.nextInt(batches ? 100 : 70);
            if (pick < 25) return insertAcct(t, m.nextAcct(), name(), rnd.nextInt(2000), note(), rnd.nextBoolean());
            if (pick < 40) return updateAcct(t, existingOrNew(m.acct), rnd.nextInt(2000), note());
            if (pick < 48) return rename(t, existingOrNew(m.acct), name());
            if (pick < 56) {
                int from = existingOrNew(m.acct);
                return shift(t, from, from + rnd.nextInt(8), rnd.nextInt(21) - 10);
            }
            if (pick < 60) return deleteAcct(t, existingOrNew(m.acct));
            if (pick < 64) {
                int from = existingOrNew(m.acct);
                return deleteRange(t, from, from + rnd.nextInt(4));
            }
            if (pick < 70) return deleteLog(t, rnd.nextInt(30));
            if (pick < 88) {
                int rows = 1 + rnd.nextInt(4);
                int tx = rnd.nextInt(30);
                List<String> texts = new ArrayList<>();
                for (int i = 0; i < rows; i++) texts.add("t" + rnd.nextInt(1000));
                return logBatch(t, m.nextLog(), tx, texts);
            }
            return insertLog(t, m.nextLog(), rnd.nextInt(30), "t" + rnd.nextInt(1000));
        }
    }

    static Op insertAcct(Tables t, int id, String name, int bal, String note, boolean prepared) {
        String row = acctRow(name, bal, note);
        if (!prepared) {
            return new TextOp("INSERT INTO " + t.acct + " (ID, NAME, BAL, NOTE) VALUES (" + id + ", '" + name + "', " + bal + ", '" + note + "')") {
                @Override
                int apply(Model m) {
                    m.acct.put(id, row);
                    return 1;
                }
            };
        }
        return new Op("prepared INSERT INTO " + t.acct + " " + id) {
            @Override
            int apply(Model m) {
                m.acct.put(id, row);
                return 1;
            }

            @Override
            int run(Connection c) throws SQLException {
                try (PreparedStatement p = c.prepareStatement("INSERT INTO " + t.acct + " (ID, NAME, BAL, NOTE) VALUES (?, ?, ?, ?)")) {
                    p.setInt(1, id);
                    p.setString(2, name);
                    p.setInt(3, bal);
                    p.setString(4, note);
                    return p.executeUpdate();
                }
            }
        };
    }

    static Op updateAcct(Tables t, int id, int bal, String note) {
        return new Op("prepared UPDATE " + t.acct + " " + id) {
            @Override
            int apply(Model m) {
                String row = m.acct.get(id);
                if (row == null) return 0;
                m.acct.put(id, acctRow(fields(row)[0], bal, note));
                return 1;
            }

            @Override
            int run(Connection c) throws SQLException {
                try (PreparedStatement p = c.prepareStatement("UPDATE " + t.acct + " SET BAL = ?, NOTE = ? WHERE ID = ?")) {
                    p.setInt(1, bal);
                    p.setString(2, note);
                    p.setInt(3, id);
                    return p.executeUpdate();
                }
            }
        };
    }

    static Op rename(Tables t, int id, String name) {
        return new TextOp("UPDATE " + t.acct + " SET NAME = '" + name + "' WHERE ID = " + id) {
            @Override
            int apply(Model m) {
                String row = m.acct.get(id);
                if (row == null) return 0;
                String[] f = fields(row);
                m.acct.put(id, acctRow(name, Integer.parseInt(f[1]), f[2]));
                return 1;
            }
        };
    }

    static Op shift(Tables t, int from, int to, int by) {
        return new TextOp("UPDATE " + t.acct + " SET BAL = BAL + " + by + " WHERE ID BETWEEN " + from + " AND " + to) {
            @Override
            int apply(Model m) {
                int n = 0;
                for (Map.Entry<Integer, String> e : m.acct.subMap(from, true, to, true).entrySet()) {
                    String[] f = fields(e.getValue());
                    e.setValue(acctRow(f[0], Integer.parseInt(f[1]) + by, f[2]));
                    n++;
                }
                return n;
            }
        };
    }

    static Op deleteAcct(Tables t, int id) {
        return new TextOp("DELETE FROM " + t.acct + " WHERE ID = " + id) {
            @Override
            int apply(Model m) {
                return m.acct.remove(id) == null ? 0 : 1;
            }
        };
    }

    static Op deleteRange(Tables t, int from, int to) {
        return new TextOp("DELETE FROM " + t.acct + " WHERE ID >= " + from + " AND ID <= " + to) {
            @Override
            int apply(Model m) {
                Map<Integer, String> range = m.acct.subMap(from, true, to, true);
                int n = range.size();
                range.clear();
                return n;
            }
        };
    }

    /** Rows of LOG inserted by a statement batch. */
    static Op logBatch(Tables t, int firstId, int tx, List<String> texts) {
        return new Op("batch of " + texts.size() + " INSERT INTO " + t.log + " from " + firstId) {
            @Override
            int apply(Model m) {
                for (int i = 0; i < texts.size(); i++) m.log.put(firstId + i, tx + "|" + texts.get(i));
                return texts.size();
            }

            @Override
            int run(Connection c) throws SQLException {
                try (Statement s = c.createStatement()) {
                    for (int i = 0; i < texts.size(); i++) {
                        s.addBatch("INSERT INTO " + t.log + " (ID, TX, TXT) VALUES (" + (firstId + i) + ", " + tx + ", '" + texts.get(i) + "')");
                    }
                    int n = 0;
                    for (int count : s.executeBatch()) n += count;
                    return n;
                }
            }
        };
    }

    static Op insertLog(Tables t, int id, int tx, String txt) {
        return new TextOp("INSERT INTO " + t.log + " (ID, TX, TXT) VALUES (" + id + ", " + tx + ", '" + txt + "')") {
            @Override
            int apply(Model m) {
                m.log.put(id, tx + "|" + txt);
                return 1;
            }
        };
    }

    static Op deleteLog(Tables t, int tx) {
        return new TextOp("DELETE FROM " + t.log + " WHERE TX = " + tx) {
            @Override
            int apply(Model m) {
                int before = m.log.size();
                m.log.values().removeIf(row -> row.startsWith(tx + "|"));
                return before - m.log.size();
            }
        };
    }
}
