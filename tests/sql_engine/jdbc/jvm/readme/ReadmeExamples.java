// The README as a user reads it, checked through java.sql alone:
//  - every ```sql block, in the order of the text, runs over one connection
//    (auto-commit on at first) to a fresh database directory; a statement ends with a
//    ';' outside strings and comments, and the comment right after it says
//    what it gives: "refused: SQLSTATE [code]" (when it runs, or for a
//    query also while its rows are read), "no rows", "N rows changed",
//    or the rows themselves, one a line, values as getString gives them
//    (trimmed, NULL for null) between '|'. A statement with no such comment
//    must run.
//  - the quick-start program is the one the main job runs
//    (java/demo/SqlQuickStart.java without its opening comment), and it
//    prints what the fenced block after it says.
//  - then every ```sql block of docs/sql_reference.md, the page the README sends
//    its readers to for the rest of the dialect, the same way on the same
//    connection (its examples read the README's tables).
//  - every word of the reserved-word list (docs/sql_reference.md) is refused
//    as a table and a view name, and names a column, a table alias and a
//    column alias exactly where the list's group says so.
//  - the files the README links to or runs exist in the tree.
// Usage: ReadmeExamples README.md java/demo/SqlQuickStart.java docs/sql_reference.md
package readme;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;

public final class ReadmeExamples {
    private static int failures;
    private static int statements;
    private static String file = "README.md";  // the document whose examples run

    private ReadmeExamples() {}

    // A fenced block of the README: its info string, text and first line.
    record Block(String info, String text, int line) {}

    // One statement of a sql block and the comment that says what it gives.
    record Example(String sql, String expected, int line) {}

    static void fail(int line, String what) {
        failures++;
        System.err.println(file + ":" + line + ": " + what);
    }

    public static void main(String[] args) throws Exception {
        Path readme = Path.of(args[0]);
        Path quickStart = Path.of(args[1]);
        String text = Files.readString(readme, StandardCharsets.UTF_8);
        String wordList = Files.readString(Path.of(args[2]), StandardCharsets.UTF_8);
        List<Block> blocks = blocks(text);
        Path dir = Files.createTempDirectory("readme");
        try {
            quickStart(blocks, quickStart);
            try (Connection c = DriverManager.getConnection("jdbc:odbc:loma:" + dir)) {
                runExamples(c, blocks);
                file = "docs/sql_reference.md";
                runExamples(c, blocks(wordList));
                reservedWords(c, wordList);
                file = "README.md";
            }
            namedFiles(text, readme.toAbsolutePath().getParent());
        } finally {
            deleteTree(dir);
        }
        if (statements == 0) fail(1, "no SQL example found");
        if (failures > 0) {
            System.err.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("ReadmeExamples passed: " + statements + " statements");
    }

    static void runExamples(Connection c, List<Block> blocks) {
        for (Block b : blocks) {
            if (!b.info().equals("sql")) continue;
            for (Example e : examples(b)) run(c, e);
        }
    }

    static List<Block> blocks(String text) {
        List<Block> out = new ArrayList<>();
        String[] lines = text.split("\n", -1);
        for (int i = 0; i < lines.length; i++) {
            if (!lines[i].startsWith("```")) continue;
            String info = lines[i].substring(3).trim();
            int start = i + 1;
            StringBuilder body = new StringBuilder();
            for (i = start; i < lines.length && !lines[i].startsWith("```"); i++) body.append(lines[i]).append('\n');
            out.add(new Block(info, body.toString(), start + 1));
        }
        return out;
    }

    // Splits a block at each ';' outside strings and comments; the comment
    // that follows it (if any) is its expectation.
    static List<Example> examples(Block b) {
        List<Example> out = new ArrayList<>();
        String s = b.text();
        int line = b.line();
        int start = 0;
        int startLine = line;
        boolean begun = false;  // the statement's first character met, its line known
        int depth = 0;
        char quote = 0;
        for (int i = 0; i < s.length(); i++) {
            char ch = s.charAt(i);
            if (ch == '\n') line++;
            if (!begun && !Character.isWhitespace(ch)) {
                begun = true;
                startLine = line;
            }
            if (quote != 0) {
                if (ch == '\\' && i + 1 < s.length() && s.charAt(++i) == '\n') line++;
                else if (ch == quote) quote = 0;
            } else if (ch == '/' && i + 1 < s.length() && s.charAt(i + 1) == '*') {
                depth++;
                i++;
            } else if (depth > 0 && ch == '*' && i + 1 < s.length() && s.charAt(i + 1) == '/') {
                depth--;
                i++;
            } else if (depth == 0 && (ch == '\'' || ch == '"')) {
                quote = ch;
            } else if (depth == 0 && ch == ';') {
                String sql = s.substring(start, i).trim();
                int j = i + 1;
                while (j < s.length() && Character.isWhitespace(s.charAt(j))) {
                    if (s.charAt(j) == '\n') line++;
                    j++;
                }
                String expected = null;
                if (s.startsWith("/*", j)) {
                    int end = commentEnd(s, j);
                    expected = s.substring(j + 2, end - 2).trim();
                    line += count(s.substring(j, end), '\n');
                    j = end;
                }
                out.add(new Example(sql, expected, startLine));
                i = j - 1;
                start = j;
                begun = false;
            }
        }
        if (!s.substring(start).isBlank()) fail(startLine, "SQL without ';' at its end: " + s.substring(start).trim());
        return out;
    }

    static int commentEnd(String s, int from) {
        int depth = 0;
        for (int i = from; i + 1 < s.length(); i++) {
            if (s.charAt(i) == '/' && s.charAt(i + 1) == '*') {
                depth++;
                i++;
            } else if (s.charAt(i) == '*' && s.charAt(i + 1) == '/') {
                depth--;
                i++;
                if (depth == 0) return i + 1;
            }
        }
        return s.length();
    }

    static int count(String s, char c) {
        return (int) s.chars().filter(x -> x == c).count();
    }

    static final Pattern REFUSED = Pattern.compile("refused: (\\S{5})(?: (-?\\d+))?\\b.*", Pattern.DOTALL);
    static final Pattern CHANGED = Pattern.compile("(\\d+) rows? changed");

    static void run(Connection c, Example e) {
        statements++;
        String expected = e.expected();
        Matcher refused = expected != null ? REFUSED.matcher(expected) : null;
        try (Statement s = c.createStatement()) {
            boolean query = s.execute(e.sql());
            if (refused != null && refused.matches() && !query) {
                fail(e.line(), "ran, but the text says it is refused: " + e.sql());
                return;
            }
            if (!query) {
                Matcher changed = expected != null ? CHANGED.matcher(expected) : null;
                if (changed != null && changed.matches()) {
                    int n = Integer.parseInt(changed.group(1));
                    if (s.getUpdateCount() != n) fail(e.line(), "changed " + s.getUpdateCount() + " rows, not " + n + ": " + e.sql());
                } else if (expected != null) {
                    fail(e.line(), "no query, but the README gives rows: " + e.sql());
                }
                return;
            }
            List<String> rows = new ArrayList<>();
            try (ResultSet r = s.getResultSet()) {
                int n = r.getMetaData().getColumnCount();
                while (r.next()) {
                    List<String> row = new ArrayList<>();
                    for (int i = 1; i <= n; i++) {
                        String v = r.getString(i);
                        row.add(v == null ? "NULL" : v.trim());
                    }
                    rows.add(String.join(" | ", row));
                }
            }
            // A query may also be refused while its rows are read.
            if (refused != null && refused.matches()) {
                fail(e.line(), "ran, but the text says it is refused: " + e.sql());
                return;
            }
            if (expected == null) return;
            List<String> want = expected.equals("no rows") ? List.of() : expected.lines()
                .map(l -> Stream.of(l.split("\\|", -1)).map(String::trim).collect(Collectors.joining(" | ")))
                .filter(l -> !l.isEmpty()).collect(Collectors.toList());
            if (!want.equals(rows)) fail(e.line(), "rows " + rows + ", the text says " + want + ": " + e.sql());
        } catch (SQLException x) {
            if (refused != null && refused.matches()) {
                String state = refused.group(1);
                String code = refused.group(2);
                if (!state.equals(x.getSQLState()) || (code != null && Integer.parseInt(code) != x.getErrorCode())) {
                    fail(e.line(), "refused with " + x.getSQLState() + " " + x.getErrorCode() + ", the text says " + state
                        + (code != null ? " " + code : "") + ": " + e.sql() + " (" + x.getMessage() + ")");
                }
                return;
            }
            fail(e.line(), "refused with " + x.getSQLState() + " " + x.getErrorCode() + " " + x.getMessage() + ": " + e.sql());
        }
    }

    // The quick start is the first java block; the block after it is what it prints.
    static void quickStart(List<Block> blocks, Path source) throws Exception {
        int at = -1;
        for (int i = 0; i < blocks.size() && at < 0; i++) {
            if (blocks.get(i).info().equals("java")) at = i;
        }
        if (at < 0 || at + 1 >= blocks.size()) {
            fail(1, "no quick-start program followed by its output");
            return;
        }
        String program = Files.readAllLines(source, StandardCharsets.UTF_8).stream()
            .dropWhile(l -> l.startsWith("//")).collect(Collectors.joining("\n", "", "\n"));
        Block shown = blocks.get(at);
        if (!shown.text().equals(program)) {
            fail(shown.line(), "the quick start differs from " + source + ", the program the main job runs");
        }
        Path dir = Files.createTempDirectory("quickstart");
        PrintStream saved = System.out;
        ByteArrayOutputStream printed = new ByteArrayOutputStream();
        try {
            System.setOut(new PrintStream(printed, true, StandardCharsets.UTF_8));
            Method main = Class.forName("SqlQuickStart").getMethod("main", String[].class);
            main.invoke(null, (Object) new String[] {dir.toString()});
        } finally {
            System.setOut(saved);
            deleteTree(dir);
        }
        Block output = blocks.get(at + 1);
        String got = printed.toString(StandardCharsets.UTF_8);
        if (!got.equals(output.text())) fail(output.line(), "the quick start printed <" + got + ">, README says <" + output.text() + ">");
    }

    static final String WORDS_BEGIN = "<!-- reserved words:";
    static final String WORDS_END = "<!-- end of reserved words -->";
    // The headings of the list's groups (tools/sql_tokens.py writes them) and
    // whether the words under each may name columns, table aliases and
    // column aliases; no reserved word names a table or view.
    static final Map<String, Boolean> GROUPS = Map.of(
        "Name no table, view, column, table alias or column alias:", false,
        "Name columns, table aliases and column aliases, but no table or view:", true);

    static void reservedWords(Connection c, String text) throws SQLException {
        int begin = text.indexOf(WORDS_BEGIN);
        int end = text.indexOf(WORDS_END);
        if (begin < 0 || end < begin) {
            fail(1, "no reserved-word list");
            return;
        }
        Map<String, Boolean> words = new LinkedHashMap<>();
        Boolean names = null;
        for (String line : text.substring(text.indexOf("-->", begin) + 3, end).split("\n")) {
            if (line.isBlank()) continue;
            if (!line.startsWith("`")) {
                names = GROUPS.get(line.trim());
                if (names == null) fail(1, "reserved words under an unknown heading: " + line);
                continue;
            }
            for (String w : line.split("[\\s`]+")) {
                if (!w.isEmpty() && names != null) words.put(w, names);
            }
        }
        if (words.size() < 100) fail(1, "reserved-word list of " + words.size() + " words");
        try (Statement s = c.createStatement()) {
            s.executeUpdate("CREATE TABLE RESERVED_WORDS (C INTEGER)");
            for (Map.Entry<String, Boolean> e : words.entrySet()) {
                String w = e.getKey();
                if (runs(s, "CREATE TABLE " + w + " (C INTEGER)")) {
                    fail(1, w + " names a table");
                    runs(s, "DROP TABLE " + w);
                }
                if (runs(s, "CREATE VIEW " + w + " AS SELECT C FROM RESERVED_WORDS")) {
                    fail(1, w + " names a view");
                    runs(s, "DROP VIEW " + w);
                }
                boolean column = runs(s, "CREATE TABLE RESERVED_WORD (" + w + " INTEGER)");
                if (column) {
                    column = runs(s, "SELECT " + w + ", RESERVED_WORD." + w + " FROM RESERVED_WORD");
                    s.executeUpdate("DROP TABLE RESERVED_WORD");
                }
                check(w, "column", column, e.getValue());
                check(w, "table alias", runs(s, "SELECT " + w + ".C FROM RESERVED_WORDS " + w), e.getValue());
                check(w, "column alias", runs(s, "SELECT C AS " + w + " FROM RESERVED_WORDS ORDER BY " + w)
                      && runs(s, "SELECT C " + w + " FROM RESERVED_WORDS"), e.getValue());
            }
            s.executeUpdate("DROP TABLE RESERVED_WORDS");
        }
    }

    static void check(String word, String role, boolean names, boolean listed) {
        if (names != listed) fail(1, word + (names ? " names a " : " names no ") + role + ", the list says otherwise");
    }

    static boolean runs(Statement s, String sql) {
        try {
            if (s.execute(sql)) s.getResultSet().close();
            return true;
        } catch (SQLException e) {
            return false;
        }
    }

    // Relative links ](path) and the tools/ and bench/ scripts the text runs.
    static void namedFiles(String text, Path root) {
        Matcher links = Pattern.compile("\\]\\(([^)#:]+)(?:#[^)]*)?\\)").matcher(text);
        while (links.find()) checkExists(root, links.group(1));
        Matcher scripts = Pattern.compile("(?:bash |python3 )((?:tools|bench)/[\\w./-]+)").matcher(text);
        while (scripts.find()) checkExists(root, scripts.group(1));
    }

    static void checkExists(Path root, String name) {
        if (!Files.exists(root.resolve(name))) fail(1, "names " + name + ", which is not in the tree");
    }

    static void deleteTree(Path dir) throws IOException {
        try (Stream<Path> paths = Files.walk(dir)) {
            for (Path p : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) Files.deleteIfExists(p);
        }
    }
}
