// Random tables and random queries for the java.sql differential test
// against the SQLite JDBC driver: a seed fixes the tables and every query
// drawn after them, so a seed and a query number name one case for good.
//
// Contracts (those of the native random tester, whose SQL subset this keeps):
//  - The tables (2 to 4, of INTEGER, CHAR, NUMERIC and FLOAT columns over
//    small value domains, some indexed) are the same for both engines; only
//    this engine gets the index clauses. A FLOAT column is read and written
//    by the changes alone (and by the tables' comparisons), never by a
//    query: the integer getters cut a FLOAT's fraction where they round a
//    NUMERIC's, which a computed item over both cannot tell apart.
//  - Each query comes in two spellings, this engine's and SQLite's, that
//    must give the same rows. A value that may be NULL is never compared,
//    matched or joined on (this engine's conditions are two-valued), but
//    for an outer join by an equality, which SQLite reads through IFNULL
//    with a value below every other; texts are upper-case letters without
//    trailing blanks (and, now and then, two letters beyond ASCII that both
//    engines order alike; umlauts and sharp s stand only in LIKE patterns,
//    which match bytes in both); numbers are never
//    divided. COUNT(DISTINCT) never reads a column of a set operation that
//    may hold INTEGER and NUMERIC values alike.
//  - ordered is true when the query's ORDER BY fixes the order of every row
//    that can differ from another; labels holds the column label a query's
//    select item must carry where this engine's naming rule fixes it (a
//    column read as it stands, as written with its qualifier, or an alias; a
//    set operation is named after its last operand), null for a computed
//    item, which has no column name.
package com.loma.sql;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;

final class RandomQueries {
    // PATTERN: the kind of a LIKE pattern's placeholder alone.
    enum Kind { INT, NUM, CHAR, PATTERN }

    /** One column of a random table. */
    static final class Column {
        final String name;
        final Kind kind;
        final String type;      // as CREATE TABLE writes it
        final boolean indexed;
        final boolean nullable;  // the generator may store NULL in it

        Column(String name, Kind kind, String type, boolean indexed, boolean nullable) {
            this.name = name;
            this.kind = kind;
            this.type = type;
            this.indexed = indexed;
            this.nullable = nullable;
        }
    }

    /** A random table; a cell is an SQL literal ("NULL", "3", "-1.5", "'AB'"). */
    static final class Table {
        final String name;
        final List<Column> columns = new ArrayList<>();
        final List<String[]> rows = new ArrayList<>();

        Table(String name) {
            this.name = name;
        }

        Table copy() {
            Table t = new Table(name);
            t.columns.addAll(columns);
            for (String[] row : rows) {
                t.rows.add(row.clone());
            }
            return t;
        }

        String create(boolean withIndexes) {
            StringBuilder s = new StringBuilder("CREATE TABLE " + name + " (");
            for (int i = 0; i < columns.size(); i++) {
                Column c = columns.get(i);
                s.append(i > 0 ? ", " : "").append(c.name).append(' ').append(c.type);
                if (withIndexes && c.indexed) {
                    s.append(" INDEX");
                }
            }
            return s.append(')').toString();
        }

        String columnList() {
            StringBuilder s = new StringBuilder();
            for (int i = 0; i < columns.size(); i++) {
                s.append(i > 0 ? ", " : "").append(columns.get(i).name);
            }
            return s.toString();
        }

        String insert(String[] row) {
            return "INSERT INTO " + name + " (" + columnList() + ") VALUES (" + String.join(", ", row) + ")";
        }
    }

    static final class Generated {
        final String sql;     // this engine's text
        final String sqlite;  // SQLite's text
        final boolean ordered;
        final List<String> labels;
        final List<Kind> kinds;
        // A table's column read as it stands (no set operation): its
        // declared type, which the metadata reports; null for the others.
        final List<String> declared;

        Generated(String sql, String sqlite, boolean ordered, List<String> labels, List<Kind> kinds,
                  List<String> declared) {
            this.declared = declared;
            this.sql = sql;
            this.sqlite = sqlite;
            this.ordered = ordered;
            this.labels = labels;
            this.kinds = kinds;
        }
    }

    private static final String[] TABLE_NAMES = {"T0", "T1", "T2", "T3"};
    private static final String[] COLUMN_NAMES = {"C0", "C1", "C2", "C3"};
    private static final String[] NUMERIC_TYPES = {"NUMERIC(6,1)", "NUMERIC(8,2)"};
    // Small domains, so that joins, groups, IN lists and set operations hit.
    static final String[] DECIMALS = {"-1.5", "0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0"};
    // Upper-case letters only, never empty, never with trailing blanks; AE
    // and SS are the collation's spellings of Ä and ß (see likePattern).
    static final String[] WORDS = {"A", "AB", "ABC", "AE", "B", "BA", "BB", "C", "CA", "CAB", "SS"};
    // Letters beyond ASCII of the code page that the collation takes as they
    // are (no umlaut, no sharp s). The engine orders them by their byte in
    // the code page, SQLite by their code: each seed takes two that both
    // order alike.
    private static final String LATIN_LETTERS =
        "\u00c7\u00e9\u00e2\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c5\u00c9\u00e6\u00c6\u00f4\u00f2"
        + "\u00fb\u00f9\u00ff\u00f8\u00d8\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00c1\u00c2\u00c0\u00e3\u00c3\u00f0\u00d0"
        + "\u00ca\u00cb\u00c8\u00cd\u00ce\u00cf\u00cc\u00d3\u00d4\u00d2\u00f5\u00d5\u00fe\u00de\u00da\u00db\u00d9\u00fd"
        + "\u00dd";
    private static final String[] COMPARISONS = {"=", "<>", "<", "<=", ">", ">="};

    private static final class Expr {
        String sql;
        String lite;
        Kind kind;
        boolean nullable;
        boolean mixed;  // may hold INTEGER and NUMERIC values alike
        String label;   // the column's label when read as it stands
        String declared;             // a table's column read as it stands: its type as declared

        Expr(String sql, String lite, Kind kind, boolean nullable, boolean mixed, String label) {
            this.sql = sql;
            this.lite = lite;
            this.kind = kind;
            this.nullable = nullable;
            this.mixed = mixed;
            this.label = label;
        }

        Expr() {}
    }

    private static final class Col {
        final String ref;  // alias.name
        final Kind kind;
        boolean nullable;
        final boolean mixed;
        final String label;  // a column of a query in FROM is labelled by its alias alone
        String declared;  // the table column's type as CREATE TABLE wrote it

        Col(String ref, Kind kind, boolean nullable, boolean mixed, boolean derived) {
            this.ref = ref;
            this.kind = kind;
            this.nullable = nullable;
            this.mixed = mixed;
            this.label = derived ? ref.substring(ref.indexOf('.') + 1) : ref;
        }
    }

    private static final class Source {
        String sql;
        String lite;
        final List<Col> columns = new ArrayList<>();
        boolean outer;       // outer-joined: its columns may read NULL
        boolean joinsOuter;  // a query in FROM with an outer join inside
    }

    private static final class Scope {
        final List<Source> sources = new ArrayList<>();
        Scope parent;
    }

    private static final class Shape {
        final List<String> names = new ArrayList<>();
        final List<Kind> kinds = new ArrayList<>();
        final List<Boolean> nullable = new ArrayList<>();
        final List<Boolean> mixed = new ArrayList<>();
        List<String> labels = new ArrayList<>();
        final List<String> declared = new ArrayList<>();
    }

    private static final class Query {
        String sql;
        String lite;
        final Shape shape = new Shape();
        boolean groupedLast;  // ends in a parenthesised set operand
        boolean joinsOuter;
    }

    private static final class Context {
        Scope outer;
        List<Kind> kinds = new ArrayList<>();
        boolean nonNull;
        boolean named;
        List<String> names = new ArrayList<>();
        int depth;

        Context copy() {
            Context c = new Context();
            c.outer = outer;
            c.kinds = new ArrayList<>(kinds);
            c.nonNull = nonNull;
            c.named = named;
            c.names = new ArrayList<>(names);
            c.depth = depth;
            return c;
        }
    }

    private final Random random;
    private final List<Table> tables = new ArrayList<>();
    private int aliases;
    // Parameter mode: the comparands of conditions (comparisons, IN lists,
    // BETWEEN bounds, HAVING) become placeholders "{Pn}" of these kinds.
    private List<Kind> parameters;
    private List<Boolean> parametersMayBeNull;  // beside parameters: a value stored into a column that takes NULL
    private boolean noCorrelation;  // a change's WHERE names its table's columns bare
    private Table changed;          // the table a change writes: its subqueries read the others

    private final String[] latinWords;  // the seed's texts with letters beyond ASCII
    private final char firstLatin;       // the letter of them that begins a text
    private final int firstLatinCode;    // its byte in the code page

    RandomQueries(long seed) {
        random = new Random(seed);
        java.nio.charset.Charset codePage = java.nio.charset.Charset.forName("IBM850");
        char a;
        char b;
        do {
            a = LATIN_LETTERS.charAt(pick(LATIN_LETTERS.length()));
            b = LATIN_LETTERS.charAt(pick(LATIN_LETTERS.length()));
        } while (a == b || (a < b) != ((String.valueOf(a).getBytes(codePage)[0] & 0xFF)
                                        < (String.valueOf(b).getBytes(codePage)[0] & 0xFF)));
        // After a letter, before one and alone with one ('E\u00e0' was
        // missed through an index).
        latinWords = new String[] {"E" + a, "A" + b, "B" + a + b, a + "C"};
        firstLatin = a;
        firstLatinCode = String.valueOf(a).getBytes(codePage)[0] & 0xFF;
        makeTables();
    }

    /** A word of the small domain, now and then one of the seed's with letters beyond ASCII. */
    String word() {
        return chance(20) ? any(latinWords) : any(WORDS);
    }

    List<Table> tables() {
        return tables;
    }

    Random random() {
        return random;
    }

    int pick(int n) {
        return random.nextInt(n);
    }

    boolean chance(int percent) {
        return pick(100) < percent;
    }

    <T> T any(T[] list) {
        return list[pick(list.length)];
    }

    private String nextAlias(char letter) {
        return letter + Integer.toString(aliases++);
    }

    private static int family(Kind kind) {
        return kind == Kind.CHAR ? 1 : 0;
    }

    /** A literal of a column's domain: never NULL. */
    String value(Kind kind) {
        switch (kind) {
            case INT: return Integer.toString(pick(7));
            case NUM: return any(DECIMALS);
            default: return "'" + word() + "'";
        }
    }

    private void makeTables() {
        int tableCount = 2 + pick(3);
        for (int t = 0; t < tableCount; t++) {
            Table table = new Table(TABLE_NAMES[t]);
            int columnCount = 2 + pick(3);
            for (int c = 0; c < columnCount; c++) {
                int k = pick(100);
                Kind kind = k < 45 ? Kind.INT : k < 65 ? Kind.NUM : Kind.CHAR;
                // Never the first column: a query reads at least that one.
                String type = kind == Kind.CHAR ? "CHAR(" + (3 + pick(4)) + ")"
                    : kind == Kind.NUM ? (c > 0 && chance(30) ? "FLOAT" : any(NUMERIC_TYPES)) : "INTEGER";
                boolean indexed = chance(35);
                table.columns.add(new Column(COLUMN_NAMES[c], kind, type, indexed, chance(30)));
            }
            int rowCount = chance(5) ? 0 : 1 + pick(9);
            for (int r = 0; r < rowCount; r++) {
                table.rows.add(row(table));
            }
            // Now and then a column of NULLs only: its MIN, MAX and SUM have
            // no value in any group.
            for (int c = 0; c < table.columns.size(); c++) {
                if (table.columns.get(c).nullable && chance(15)) {
                    for (String[] row : table.rows) {
                        row[c] = "NULL";
                    }
                }
            }
            tables.add(table);
        }
    }

    /** A random row of a table, NULL only in the columns that may hold it. */
    String[] row(Table table) {
        String[] row = new String[table.columns.size()];
        for (int c = 0; c < row.length; c++) {
            Column column = table.columns.get(c);
            row[c] = column.nullable && chance(25) ? "NULL" : value(column.kind);
        }
        return row;
    }

    Generated next() {
        return next(null);
    }

    /**
     * With parameterKinds given, the comparands of the query's conditions
     * are placeholders "{Pn}" (n counting from 0 in the order they were
     * drawn, which both texts may hold in another order) whose kinds are
     * added to the list.
     */
    Generated next(List<Kind> parameterKinds) {
        aliases = 0;
        parameters = parameterKinds;
        parametersMayBeNull = new ArrayList<>();
        Query q = query(new Context());
        parameters = null;
        String sql = q.sql;
        String lite = q.lite;
        boolean ordered = false;
        int width = q.shape.kinds.size();
        // This engine takes no ORDER BY behind a parenthesised set operand.
        if (!q.groupedLast && chance(35)) {
            List<Integer> positions = new ArrayList<>();
            for (int i = 1; i <= width; i++) {
                positions.add(i);
            }
            Collections.shuffle(positions, random);
            boolean full = chance(60);
            int count = full ? width : 1 + pick(width);
            StringBuilder order = new StringBuilder(" ORDER BY ");
            for (int i = 0; i < count; i++) {
                order.append(i > 0 ? ", " : "").append(positions.get(i)).append(chance(30) ? " DESC" : "");
            }
            sql += order;
            lite += order;
            ordered = count == width;
        }
        return new Generated(sql, lite, ordered, q.shape.labels, q.shape.kinds, q.shape.declared);
    }

    /** A change of one table: the texts of an UPDATE or a DELETE for this engine and SQLite. */
    static final class Change {
        final String sql;
        final String lite;
        final List<Kind> parameters = new ArrayList<>();          // of the placeholders "{Pn}", in parameter mode
        final List<Boolean> parametersMayBeNull = new ArrayList<>();

        Change(String sql, String lite) {
            this.sql = sql;
            this.lite = lite;
        }
    }

    /**
     * An UPDATE or DELETE of a table, its WHERE over the table's own columns
     * (named bare, so that subqueries in it are never correlated, and read
     * only the other tables); an UPDATE
     * keeps every column's domain and stores NULL only where it may stand.
     */
    Change change(Table table) {
        return change(table, false);
    }

    /**
     * In parameter mode the comparands of the WHERE and some of the values
     * an UPDATE stores are placeholders "{Pn}", described in the answer.
     */
    Change change(Table table, boolean withParameters) {
        aliases = 0;
        List<Kind> kinds = new ArrayList<>();
        List<Boolean> mayBeNull = new ArrayList<>();
        parameters = withParameters ? kinds : null;
        parametersMayBeNull = mayBeNull;
        Change made = changeText(table);
        parameters = null;
        made.parameters.addAll(kinds);
        made.parametersMayBeNull.addAll(mayBeNull);
        return made;
    }

    private Change changeText(Table table) {
        Scope scope = new Scope();
        Source source = new Source();
        source.sql = source.lite = table.name;
        for (Column c : table.columns) {
            source.columns.add(new Col(c.name, c.kind, c.nullable, false, false));
        }
        scope.sources.add(source);
        String where = "";
        String whereLite = "";
        if (chance(85)) {
            // SQLite's text turns a quantified comparison into a correlated
            // EXISTS, which in an UPDATE sees the rows the statement has
            // already changed; this engine reads the table as it stood
            // before the statement. The change's subqueries read the other
            // tables only.
            noCorrelation = true;
            changed = table;
            String[] lite = new String[1];
            where = " WHERE " + condition(scope, 0, 0, lite);
            whereLite = " WHERE " + lite[0];
            noCorrelation = false;
            changed = null;
        }
        if (chance(40)) {
            return new Change("DELETE FROM " + table.name + where, "DELETE FROM " + table.name + whereLite);
        }
        List<Integer> order = new ArrayList<>();
        for (int i = 0; i < table.columns.size(); i++) {
            order.add(i);
        }
        Collections.shuffle(order, random);
        StringBuilder set = new StringBuilder();
        int count = 1 + pick(2);
        for (int i = 0; i < count; i++) {
            Column c = table.columns.get(order.get(i));
            String value = c.nullable && chance(20) ? "NULL"
                : c.kind != Kind.CHAR && !c.nullable && chance(30) ? c.name + (c.kind == Kind.INT ? " + 1" : " + 0.5")
                : parameters != null && chance(60) ? marker(c.kind, c.nullable)
                : value(c.kind);
            set.append(i > 0 ? ", " : "").append(c.name).append(" = ").append(value);
        }
        String update = "UPDATE " + table.name + " SET " + set;
        return new Change(update + where, update + whereLite);
    }

    private Query query(Context context) {
        Query left = select(context);
        if (!chance(context.depth == 0 ? 25 : 6)) {
            return left;
        }
        // The first operand names the columns; the others match its kinds.
        Context operand = context.copy();
        operand.kinds = new ArrayList<>(left.shape.kinds);
        if (context.named) {
            operand.names = new ArrayList<>(left.shape.names);
        }
        int more = chance(15) ? 2 : 1;
        String[] ops = {"UNION", "UNION ALL", "INTERSECT", "MINUS"};
        String[] liteOps = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
        for (int i = 0; i < more; i++) {
            int op = pick(4);
            Query right = select(operand);
            left.groupedLast = false;
            if (chance(15)) {
                // A parenthesised right operand; SQLite reads it as a query in FROM.
                int inner = pick(4);
                Query third = select(operand);
                right.sql = "(" + right.sql + " " + ops[inner] + " " + third.sql + ")";
                right.lite = "SELECT * FROM (" + right.lite + " " + liteOps[inner] + " " + third.lite + ")";
                left.groupedLast = true;
                merge(right.shape, third.shape);
                right.shape.labels = third.shape.labels;
            }
            left.sql += " " + ops[op] + " " + right.sql;
            left.lite += " " + liteOps[op] + " " + right.lite;
            merge(left.shape, right.shape);
            left.shape.labels = right.shape.labels;
            Collections.fill(left.shape.declared, null);
        }
        return left;
    }

    private static void merge(Shape into, Shape other) {
        for (int c = 0; c < into.nullable.size(); c++) {
            into.nullable.set(c, into.nullable.get(c) || other.nullable.get(c));
            into.mixed.set(c, into.mixed.get(c) || other.mixed.get(c) || into.kinds.get(c) != other.kinds.get(c));
        }
    }

    private Source fromItem(int depth) {
        Source source = new Source();
        if (depth < 2 && chance(8)) {
            Context inner = new Context();
            inner.named = true;
            inner.depth = depth + 1;
            Query q = query(inner);
            String alias = nextAlias('Q');
            source.sql = "(" + q.sql + ") " + alias;
            source.lite = "(" + q.lite + ") " + alias;
            for (int c = 0; c < q.shape.kinds.size(); c++) {
                source.columns.add(new Col(alias + "." + q.shape.names.get(c), q.shape.kinds.get(c),
                                           q.shape.nullable.get(c), q.shape.mixed.get(c), true));
            }
            source.joinsOuter = q.joinsOuter;
            return source;
        }
        Table table = tables.get(pick(tables.size()));
        while (table == changed) {
            table = tables.get(pick(tables.size()));
        }
        String alias = nextAlias('A');
        source.sql = source.lite = table.name + " " + alias;
        for (Column c : table.columns) {
            if (c.type.equals("FLOAT")) {
                continue;
            }
            Col column = new Col(alias + "." + c.name, c.kind, c.nullable, false, false);
            column.declared = c.type;
            source.columns.add(column);
        }
        return source;
    }

    // An equality between a column of source `with` and one of an earlier
    // source that is not outer-joined, both never NULL; null when there is
    // none. partner[0] receives the earlier source's index.
    private String joinCondition(Scope scope, int with, int[] partner) {
        List<String> texts = new ArrayList<>();
        List<Integer> owners = new ArrayList<>();
        for (int s = 0; s < with; s++) {
            Source from = scope.sources.get(s);
            if (from.outer) {
                continue;
            }
            for (Col a : from.columns) {
                if (a.nullable) {
                    continue;
                }
                for (Col b : scope.sources.get(with).columns) {
                    if (b.nullable || family(a.kind) != family(b.kind)) {
                        continue;
                    }
                    texts.add(a.ref + " = " + b.ref);
                    owners.add(s);
                }
            }
        }
        if (texts.isEmpty()) {
            return null;
        }
        int i = pick(texts.size());
        if (partner != null) {
            partner[0] = owners.get(i);
        }
        return texts.get(i);
    }

    // An outer join by the equality alone of two columns either of which
    // may be NULL (this engine joins NULL to NULL; SQLite reads both through
    // IFNULL with a value below every other): a row with NULL has a partner
    // and no row of NULLs, onto a table, a DISTINCT or grouped query in FROM
    // or one that joins inside alike. Null when no pair of one family.
    private String nullJoin(Scope scope, int with, String[] lite) {
        List<Col[]> pairs = new ArrayList<>();
        for (int s = 0; s < with; s++) {
            Source from = scope.sources.get(s);
            if (from.outer) {
                continue;
            }
            for (Col a : from.columns) {
                for (Col b : scope.sources.get(with).columns) {
                    if (family(a.kind) == family(b.kind)) {
                        pairs.add(new Col[] {a, b});
                    }
                }
            }
        }
        if (pairs.isEmpty()) {
            return null;
        }
        Col[] pair = pairs.get(pick(pairs.size()));
        String low = pair[0].kind == Kind.CHAR ? "''" : "-9000000000000000000";
        lite[0] = "IFNULL(" + pair[0].ref + ", " + low + ") = IFNULL(" + pair[1].ref + ", " + low + ")";
        return pair[0].ref + " = " + pair[1].ref + "(+)";
    }

    private Query select(Context context) {
        Scope scope = new Scope();
        scope.parent = context.outer;
        int k = pick(100);
        int sourceCount = k < 45 ? 1 : k < 85 ? 2 : 3;
        for (int i = 0; i < sourceCount; i++) {
            scope.sources.add(fromItem(context.depth));
        }
        List<String> where = new ArrayList<>();
        List<String> whereLite = new ArrayList<>();
        String[] on = new String[scope.sources.size()];
        boolean joinsOuter = false;
        for (int i = 1; i < scope.sources.size(); i++) {
            int r = pick(100);
            if (r < 55) {
                String c = joinCondition(scope, i, null);
                if (c != null) {
                    where.add(c);
                    whereLite.add(c);
                }
            } else if (r < 80) {
                int[] partner = {-1};
                String c = joinCondition(scope, i, partner);
                if (c == null) {
                    continue;
                }
                where.add(c + "(+)");
                on[i] = c;
                if (chance(20)) {
                    for (int tries = 0; tries < 4; tries++) {
                        int[] again = {-1};
                        String d = joinCondition(scope, i, again);
                        if (again[0] == partner[0] && d != null && !d.equals(c)) {
                            where.add(d + "(+)");
                            on[i] += " AND " + d;
                            break;
                        }
                    }
                }
                Source s = scope.sources.get(i);
                s.outer = true;
                joinsOuter = true;
                for (Col column : s.columns) {
                    column.nullable = true;
                }
            } else if (r < 88) {
                String[] lite = new String[1];
                String c = nullJoin(scope, i, lite);
                if (c == null) {
                    continue;
                }
                where.add(c);
                on[i] = lite[0];
                Source s = scope.sources.get(i);
                s.outer = true;
                joinsOuter = true;
                for (Col column : s.columns) {
                    column.nullable = true;
                }
            }
        }
        if (chance(70)) {
            // Outer-joined tables among the others: a condition without the
            // mark is tested on the joined row, the row of NULLs too.
            String[] lite = new String[1];
            String c = condition(scope, 0, context.depth, lite);
            where.add(c);
            whereLite.add(lite[0]);
        }

        boolean nonNull = context.nonNull;
        List<Expr> items = new ArrayList<>();
        List<String> groups = new ArrayList<>();
        boolean aggregate = chance(context.depth == 0 ? 30 : 20);
        List<Boolean> filled = new ArrayList<>();
        List<Kind> kinds = new ArrayList<>(context.kinds);
        if (kinds.isEmpty()) {
            int width = 1 + pick(context.depth == 0 ? 3 : 2);
            for (int i = 0; i < width; i++) {
                int r = pick(100);
                kinds.add(r < 45 ? Kind.INT : r < 65 ? Kind.NUM : Kind.CHAR);
            }
        }
        boolean anyKind = context.kinds.isEmpty();
        boolean plain = !aggregate;
        if (aggregate) {
            for (int i = 0; i < kinds.size(); i++) {
                items.add(null);
                filled.add(false);
            }
            if (chance(75)) {
                for (int i = 0; i < kinds.size(); i++) {
                    if (!chance(50) && !(i + 1 == kinds.size() && !filled.contains(true))) {
                        continue;
                    }
                    Expr e = new Expr();
                    if (!valueOf(scope, nonNull, anyKind ? -1 : family(kinds.get(i)), e, false)) {
                        continue;
                    }
                    if (e.sql.contains("(") || e.sql.contains(" ")) {
                        continue;
                    }
                    items.set(i, e);
                    filled.set(i, true);
                }
            }
            boolean grouped = filled.contains(true);
            for (int i = 0; i < kinds.size(); i++) {
                if (filled.get(i)) {
                    continue;
                }
                Expr e = new Expr();
                for (int tries = 0;; tries++) {
                    if (aggregateOf(scope, grouped, e) && (anyKind || family(e.kind) == family(kinds.get(i)))
                        && !(nonNull && e.nullable)) {
                        break;
                    }
                    if (tries > 20) {
                        e = constant(kinds.get(i));
                        plain = !grouped;
                        break;
                    }
                }
                items.set(i, e);
            }
        }
        // A select list of aggregates and other items without GROUP BY is
        // one row per input row in this engine: it becomes a plain one.
        if (plain) {
            items.clear();
            filled.clear();
            for (Kind kind : kinds) {
                items.add(item(scope, kind, nonNull, anyKind));
            }
        }

        Query out = new Query();
        for (Source source : scope.sources) {
            joinsOuter = joinsOuter || source.joinsOuter;
        }
        out.joinsOuter = joinsOuter;
        StringBuilder list = new StringBuilder();
        StringBuilder listLite = new StringBuilder();
        for (int i = 0; i < items.size(); i++) {
            String name = !context.named ? ""
                : i < context.names.size() ? " AS " + context.names.get(i) : " AS " + nextAlias('D');
            Expr e = items.get(i);
            if (i < filled.size() && filled.get(i)) {
                groups.add(context.named && chance(50) ? name.substring(4) : e.sql);
            }
            list.append(i > 0 ? ", " : "").append(e.sql).append(name);
            listLite.append(i > 0 ? ", " : "").append(e.lite).append(name);
            out.shape.names.add(context.named ? name.substring(4) : "");
            out.shape.kinds.add(e.kind);
            out.shape.nullable.add(e.nullable);
            out.shape.mixed.add(e.mixed);
            out.shape.labels.add(context.named ? name.substring(4) : e.label);
            out.shape.declared.add(e.declared);
        }
        String distinct = chance(20) ? "DISTINCT " : "";
        StringBuilder from = new StringBuilder();
        StringBuilder fromLite = new StringBuilder();
        StringBuilder outerLite = new StringBuilder();
        for (int i = 0; i < scope.sources.size(); i++) {
            Source s = scope.sources.get(i);
            from.append(i > 0 ? ", " : "").append(s.sql);
            if (s.outer) {
                outerLite.append(" LEFT JOIN ").append(s.lite).append(" ON ").append(on[i]);
            } else {
                fromLite.append(fromLite.length() == 0 ? "" : ", ").append(s.lite);
            }
        }
        StringBuilder sql = new StringBuilder("SELECT " + distinct + list + " FROM " + from);
        StringBuilder lite = new StringBuilder("SELECT " + distinct + listLite + " FROM " + fromLite + outerLite);
        for (int i = 0; i < where.size(); i++) {
            sql.append(i == 0 ? " WHERE " : " AND ").append(where.get(i));
        }
        for (int i = 0; i < whereLite.size(); i++) {
            lite.append(i == 0 ? " WHERE " : " AND ").append(whereLite.get(i));
        }
        if (!groups.isEmpty()) {
            String by = String.join(", ", groups);
            sql.append(" GROUP BY ").append(by);
            lite.append(" GROUP BY ").append(by);
            if (chance(30)) {
                String[] h = new String[1];
                String having = havingCondition(scope, 0, h);
                sql.append(" HAVING ").append(having);
                lite.append(" HAVING ").append(h[0]);
            }
        }
        out.sql = sql.toString();
        out.lite = lite.toString();
        return out;
    }

    private String condition(Scope scope, int depth, int nesting, String[] lite) {
        int r = pick(100);
        if (depth < 2 - nesting && r < 30) {
            String[] a = new String[1];
            String[] b = new String[1];
            String left = condition(scope, depth + 1, nesting, a);
            if (r < 22) {
                String op = r < 12 ? " AND " : " OR ";
                String right = condition(scope, depth + 1, nesting, b);
                lite[0] = "(" + a[0] + op + b[0] + ")";
                return "(" + left + op + right + ")";
            }
            lite[0] = "NOT (" + a[0] + ")";
            return "NOT (" + left + ")";
        }
        return predicate(scope, nesting, lite);
    }

    private String predicate(Scope scope, int nesting, String[] lite) {
        int r = pick(100);
        Expr a = new Expr();
        String negation = chance(25) ? "NOT " : "";
        if (r >= 83 && nesting < 2) {
            return subqueryPredicate(scope, nesting, lite);
        }
        if (r >= 55 && r < 63 && valueOf(scope, true, 1, a, true)) {
            String pattern = parameters != null && chance(50) ? marker(Kind.PATTERN, false) : "'" + likePattern() + "'";
            lite[0] = a.lite + " " + negation + "LIKE " + pattern;
            return a.sql + " " + negation + "LIKE " + pattern;
        }
        if (r >= 63 && r < 71) {
            if (valueOf(scope, false, -1, a, true)) {
                String test = chance(50) ? " IS NULL" : " IS NOT NULL";
                lite[0] = a.lite + test;
                return a.sql + test;
            }
        }
        if (!valueOf(scope, true, -1, a, true)) {
            lite[0] = "1 = 1";
            return "1 = 1";
        }
        if (r >= 35 && r < 45) {
            Expr low = comparand(a.kind);
            Expr high = comparand(a.kind);
            String tail = " " + negation + "BETWEEN " + low.sql + " AND " + high.sql;
            lite[0] = a.lite + tail;
            return a.sql + tail;
        }
        if (r >= 45 && r < 55) {
            StringBuilder list = new StringBuilder();
            int n = 1 + pick(4);
            for (int i = 0; i < n; i++) {
                list.append(i > 0 ? ", " : "").append(comparand(a.kind).sql);
            }
            String tail = " " + negation + "IN (" + list + ")";
            lite[0] = a.lite + tail;
            return a.sql + tail;
        }
        Expr b = new Expr();
        if (chance(60) || !valueOf(scope, true, family(a.kind), b, true)) {
            b = comparand(a.kind);
        }
        String op = any(COMPARISONS);
        lite[0] = a.lite + " " + op + " " + b.lite;
        return a.sql + " " + op + " " + b.sql;
    }

    private String subqueryPredicate(Scope scope, int nesting, String[] lite) {
        Context inner = new Context();
        inner.outer = scope;
        inner.depth = nesting + 1;
        int r = pick(100);
        Expr a = new Expr();
        if (r < 35 || !valueOf(scope, true, -1, a, true)) {
            String negation = chance(40) ? "NOT " : "";
            Query q = query(inner);
            lite[0] = negation + "EXISTS (" + q.lite + ")";
            return negation + "EXISTS (" + q.sql + ")";
        }
        inner.nonNull = true;
        inner.kinds = new ArrayList<>(Arrays.asList(a.kind));
        if (r < 75) {
            String negation = chance(35) ? "NOT " : "";
            Expr b = new Expr();
            if (chance(15) && valueOf(scope, true, -1, b, true)) {
                inner.kinds.add(b.kind);
                Query q = query(inner);
                lite[0] = "(" + a.lite + ", " + b.lite + ") " + negation + "IN (" + q.lite + ")";
                return "(" + a.sql + ", " + b.sql + ") " + negation + "IN (" + q.sql + ")";
            }
            Query q = query(inner);
            lite[0] = a.lite + " " + negation + "IN (" + q.lite + ")";
            return a.sql + " " + negation + "IN (" + q.sql + ")";
        }
        // A quantified comparison; SQLite has none, so it reads as EXISTS
        // over the subquery's rows.
        inner.named = true;
        Query q = query(inner);
        String op = any(COMPARISONS);
        boolean all = chance(50);
        String z = nextAlias('Z');
        String test = a.lite + " " + op + " " + z + "." + q.shape.names.get(0);
        lite[0] = all ? "NOT EXISTS (SELECT 1 FROM (" + q.lite + ") " + z + " WHERE NOT (" + test + "))"
            : "EXISTS (SELECT 1 FROM (" + q.lite + ") " + z + " WHERE " + test + ")";
        return a.sql + " " + op + (all ? " ALL (" : chance(50) ? " ANY (" : " SOME (") + q.sql + ")";
    }

    private String havingCondition(Scope scope, int depth, String[] lite) {
        int r = pick(100);
        if (depth < 1 && r < 30) {
            String[] a = new String[1];
            String[] b = new String[1];
            String left = havingCondition(scope, depth + 1, a);
            if (r < 10) {
                lite[0] = "NOT (" + a[0] + ")";
                return "NOT (" + left + ")";
            }
            String right = havingCondition(scope, depth + 1, b);
            String op = r < 20 ? " AND " : " OR ";
            lite[0] = "(" + a[0] + op + b[0] + ")";
            return "(" + left + op + right + ")";
        }
        Expr e = new Expr();
        for (int tries = 0; tries < 10; tries++) {
            if (aggregateOf(scope, true, e) && !e.nullable) {
                break;
            }
            e = new Expr("COUNT(*)", "COUNT(*)", Kind.INT, false, false, null);
        }
        Expr k = comparand(e.kind);
        String op = any(COMPARISONS);
        lite[0] = e.lite + " " + op + " " + k.lite;
        return e.sql + " " + op + " " + k.sql;
    }

    // A value of the scope (sometimes of an enclosing one: a correlated
    // reference, unless correlate is false) of the given family (-1: any);
    // with nonNull a column that may be NULL is read through NVL.
    private boolean valueOf(Scope scope, boolean nonNull, int kindFilter, Expr out, boolean correlate) {
        Scope from = scope;
        if (correlate && !noCorrelation && scope.parent != null && chance(30)) {
            from = scope.parent;
        }
        List<Col> columns = new ArrayList<>();
        for (Source s : from.sources) {
            for (Col c : s.columns) {
                if (kindFilter < 0 || family(c.kind) == kindFilter) {
                    columns.add(c);
                }
            }
        }
        if (columns.isEmpty()) {
            return false;
        }
        Col c = columns.get(pick(columns.size()));
        out.sql = c.ref;
        out.lite = c.ref;
        out.kind = c.kind;
        out.nullable = c.nullable;
        out.mixed = c.mixed;
        out.label = c.label;
        out.declared = c.declared;
        if (c.kind == Kind.CHAR && kindFilter < 0 && chance(15)) {
            // The code of the first character: the code page's byte, which
            // SQLite (whose texts are Unicode) is told for the one letter
            // beyond ASCII that begins a text; of a NULL text (the empty
            // one) 0.
            out.sql = "ASCII(" + c.ref + ")";
            out.lite = "IFNULL(CASE WHEN substr(" + c.ref + ", 1, 1) = '" + firstLatin + "' THEN " + firstLatinCode
                + " ELSE unicode(" + c.ref + ") END, 0)";
            out.kind = Kind.INT;
            out.nullable = false;
            out.label = null;
            out.declared = null;
        }
        if (out.kind != Kind.CHAR && chance(20)) {
            Expr k = constant(c.kind == Kind.NUM || chance(30) ? Kind.NUM : Kind.INT);
            String op = chance(50) ? " + " : chance(50) ? " - " : " * ";
            out.sql += op + k.sql;
            out.lite += op + k.lite;
            out.label = null;
            out.declared = null;
            if (k.kind == Kind.NUM) {
                out.kind = Kind.NUM;
            }
        }
        if (nonNull && out.nullable) {
            Expr k = constant(c.kind);
            out.sql = "NVL(" + out.sql + ", " + k.sql + ")";
            out.lite = "IFNULL(" + out.lite + ", " + k.lite + ")";
            out.nullable = false;
            out.label = null;
            out.declared = null;
        }
        return true;
    }

    private Expr item(Scope scope, Kind kind, boolean nonNull, boolean anyKind) {
        Expr e = new Expr();
        if (kind == Kind.INT && chance(4)) {
            // CHAR takes every code of the code page, ASCII gives it back.
            String code = Integer.toString(100 + pick(156));
            return new Expr("ASCII(CHAR(" + code + "))", code, Kind.INT, false, false, null);
        }
        int filter = anyKind ? -1 : family(kind);
        if (valueOf(scope, nonNull, filter, e, true)) {
            if (!nonNull && e.nullable && chance(15)) {
                Expr k = constant(e.kind);
                e = new Expr("NVL(" + e.sql + ", " + k.sql + ")", "IFNULL(" + e.lite + ", " + k.lite + ")", e.kind,
                             false, e.mixed, null);
            }
            return e;
        }
        return constant(kind);
    }

    /** A constant, or in parameter mode a placeholder for one. */
    private Expr comparand(Kind kind) {
        if (parameters == null) {
            return constant(kind);
        }
        String marker = marker(kind, false);
        return new Expr(marker, marker, kind, false, false, null);
    }

    private String marker(Kind kind, boolean mayBeNull) {
        String marker = "{P" + parameters.size() + "}";
        parameters.add(kind);
        parametersMayBeNull.add(mayBeNull);
        return marker;
    }

    private Expr constant(Kind kind) {
        String text;
        if (kind == Kind.INT) {
            text = Integer.toString(pick(8) - 1);
        } else if (kind == Kind.NUM) {
            text = any(DECIMALS);
        } else {
            text = "'" + word() + "'";
        }
        return new Expr(text, text, kind, false, false, null);
    }

    /**
     * A LIKE pattern over the words; now and then it spells a word's AE or SS
     * as Ä, ä or ß, which match only themselves, not the AE or SS that
     * the collation takes them for.
     */
    String likePattern() {
        String word = word();
        if (chance(25)) {
            word = any(new String[] {"\u00c4", "\u00e4", "\u00df"});
            if (chance(50)) {
                return word;  // without a wildcard, the shape the collation took for an equality
            }
        }
        switch (pick(6)) {
            case 0: return word + "%";
            case 1: return "%" + word;
            case 2: return "%" + word + "%";
            case 3: return "_" + word.substring(1) + "%";
            case 4: return word.substring(0, 1) + "_";
            default: return word;
        }
    }

    // An aggregate over a column of the scope; whether it may be NULL follows
    // from its argument and from whether it runs per group.
    private boolean aggregateOf(Scope scope, boolean grouped, Expr out) {
        Expr arg = new Expr();
        int r = pick(100);
        if (r < 20) {
            set(out, "COUNT(*)", "COUNT(*)", Kind.INT, false, false);
            return true;
        }
        if (r < 40) {
            if (!valueOf(scope, false, -1, arg, false)) {
                return false;
            }
            String distinct = chance(40) && !arg.mixed ? "DISTINCT " : "";
            set(out, "COUNT(" + distinct + arg.sql + ")", "COUNT(" + distinct + arg.lite + ")", Kind.INT, false, false);
            return true;
        }
        if (r < 60) {
            if (!valueOf(scope, false, 0, arg, false)) {
                return false;
            }
            set(out, "SUM(" + arg.sql + ")", "SUM(" + arg.lite + ")", arg.kind, arg.nullable || !grouped, false);
            return true;
        }
        if (!valueOf(scope, false, -1, arg, false)) {
            return false;
        }
        // Over no value (no row, NULLs only) MIN and MAX give the NULL of
        // their argument's type, a text's too.
        String name = r < 80 ? "MIN(" : "MAX(";
        set(out, name + arg.sql + ")", name + arg.lite + ")", arg.kind, arg.nullable || !grouped, arg.mixed);
        return true;
    }

    private static void set(Expr out, String sql, String lite, Kind kind, boolean nullable, boolean mixed) {
        out.sql = sql;
        out.lite = lite;
        out.kind = kind;
        out.nullable = nullable;
        out.mixed = mixed;
        out.label = null;
        out.declared = null;
    }
}
