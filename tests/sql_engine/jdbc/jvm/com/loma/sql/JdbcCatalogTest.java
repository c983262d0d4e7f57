// The catalog queries of DatabaseMetaData from a real JVM over the test copy
// of liblomasql, on a database directory holding a table written by an
// independent tool (python3-dbf) and a view file: tables, table types,
// columns, index information and types through java.sql, the metadata of
// those result sets, and a generic java.sql program listing the directory;
// the heap is compacted between the reads.
// Exits non-zero on failure.
//
// Usage: JdbcCatalogTest <fixture script writing a dBASE table>
package com.loma.sql;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import static com.loma.sql.Checks.check;
import static com.loma.sql.Checks.checkEq;

public class JdbcCatalogTest {
    static Path directory;
    static java.sql.DatabaseMetaData meta;

    static String python() throws Exception {
        for (String candidate : new String[] {"/usr/bin/python3", "python3"}) {
            Process p = new ProcessBuilder(candidate, "-W", "ignore", "-c", "import dbf").inheritIO().start();
            if (p.waitFor() == 0) {
                return candidate;
            }
        }
        throw new IllegalStateException("python3-dbf is not installed");
    }

    static void setUp(String script) throws Exception {
        directory = Files.createTempDirectory("catalog");
        Process p = new ProcessBuilder(python(), "-W", "ignore", script, directory.resolve("people.dbf").toString())
            .inheritIO().start();
        checkEq(0, p.waitFor(), "python3-dbf wrote people.dbf");
        // A view file as CREATE VIEW writes it: without a column list "*" is refused.
        Files.write(directory.resolve("adults.vw"),
                    "CREATE VIEW ADULTS (WHO, YEARS) AS (SELECT PEOPLE.NAME,PEOPLE.AGE FROM PEOPLE WHERE AGE > 17)\n"
                        .getBytes());
        meta = new DatabaseMetaData(JdbcProbe.newMetaData(directory.toString(), "JDBC:ODBC:LOMA:" + directory), null);
    }

    static List<String> rows(java.sql.ResultSet rs, String... labels) throws Exception {
        List<String> out = new ArrayList<>();
        SQL.gcN();  // the catalog's rows must survive the heap moving under them
        while (rs.next()) {
            SQL.gcN();
            StringBuilder row = new StringBuilder();
            for (String label : labels) {
                row.append(row.length() == 0 ? "" : "|").append(rs.getString(label));
            }
            out.add(row.toString());
        }
        rs.close();
        return out;
    }

    static void tablesAndTypes() throws Exception {
        // Names as identifiers are stored (upper case, the files' names are
        // lower case), ordered by type and name.
        checkEq(List.of("PEOPLE|TABLE", "ADULTS|VIEW"),
                rows(meta.getTables(null, null, "%", null), "TABLE_NAME", "TABLE_TYPE"), "tables and views by name");
        checkEq(List.of("ADULTS|VIEW"), rows(meta.getTables(null, null, null, new String[] {"VIEW"}),
                                            "TABLE_NAME", "TABLE_TYPE"), "views only");
        // java.sql patterns are LIKE patterns.
        Object[][] patterns = {{"P%", "PEOPLE"}, {"_EOPLE", "PEOPLE"}, {"people", "PEOPLE"}, {"%LE", "PEOPLE"},
            {"PEOPLE\\_", ""}, {"*", ""}, {"P?OPLE", ""}, {"../%", ""}, {"/tmp/%", ""}, {"%/..", ""}};
        for (Object[] p : patterns) {
            checkEq(p[1], String.join(",", rows(meta.getTables(null, null, (String) p[0], new String[] {"TABLE"}),
                                                "TABLE_NAME")), "pattern " + p[0]);
        }
        checkEq(List.of("TABLE", "VIEW"), rows(meta.getTableTypes(), "TABLE_TYPE"), "table types");
        List<String> types = rows(meta.getTypeInfo(), "TYPE_NAME", "DATA_TYPE");
        // One row per name and code, every type a column reads as among them.
        checkEq(List.of("BIT|-7", "VARBINARY|-3", "IMAGE|-3", "BINARY|-2", "CHAR|1", "NUMERIC|2", "INTEGER|4", "FLOAT|8",
                        "VARCHAR|12", "TEXT|12", "DATE|91", "TIME|92", "TIMESTAMP|93"), types, "type info");
        checkEq(List.of("1|1|false|0|0", "65535|1|false|0|0", "65535|1|false|0|0", "65535|1|false|0|0",
                        "65535|1|false|0|0", "20|1|false|0|17", "10|1|false|0|0", "20|1|false|0|0", "65535|1|false|0|0",
                        "65535|1|false|0|0", "10|1|false|0|0", "8|1|false|0|0", "19|1|false|0|0"),
                rows(meta.getTypeInfo(), "PRECISION", "NULLABLE", "AUTO_INCREMENT", "MINIMUM_SCALE", "MAXIMUM_SCALE"),
                "the sizes of the types, NULL allowed, nothing filled in automatically");
    }

    static void columns() throws Exception {
        java.sql.ResultSet rs = meta.getColumns(null, null, "PEOPLE", null);
        java.sql.ResultSetMetaData md = rs.getMetaData();
        checkEq(25, md.getColumnCount(), "getColumns has the 24 JDBC columns and INDEX");
        String[] names = {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME",
            "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS", "NUM_PREC_RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF",
            "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE",
            "SCOPE_CATALOG", "SCOPE_SCHEMA", "SCOPE_TABLE", "SOURCE_DATA_TYPE", "IS_AUTOINCREMENT",
            "IS_GENERATEDCOLUMN", "INDEX"};
        for (int i = 0; i < names.length; i++) {
            checkEq(names[i], md.getColumnName(i + 1), "getColumns column " + (i + 1));
        }
        checkEq(java.sql.Types.INTEGER, md.getColumnType(5), "DATA_TYPE is an integer");
        List<String> got = rows(rs, "ORDINAL_POSITION", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE",
                                "DECIMAL_DIGITS", "NULLABLE", "IS_NULLABLE", "INDEX");
        // N(3,0) is an integer of three digits; N(8,2) holds five digits
        // before the point. A date's size is its text's length.
        checkEq(List.of("1|NAME|1|CHAR|12|0|1|YES|0", "2|AGE|4|INTEGER|3|0|1|YES|0",
                        "3|BORN|91|DATE|10|0|1|YES|0", "4|OK|-7|BIT|1|0|1|YES|0",
                        "5|PRICE|2|NUMERIC|5|2|1|YES|0").toString(), got.toString(), "columns of PEOPLE");
        check(meta.getColumns(null, null, "NOSUCH", null).next() == false, "an unknown table: no rows");
        // Table and column patterns narrow the rows, each row names its table.
        Object[][] patterns = {
            {"P%", null, "PEOPLE.NAME PEOPLE.AGE PEOPLE.BORN PEOPLE.OK PEOPLE.PRICE"}, {"PEOPLE", "%R%", "PEOPLE.BORN PEOPLE.PRICE"},
            {"%", "%E%", "PEOPLE.NAME PEOPLE.AGE PEOPLE.PRICE"}, {"PEOPLE", "NOTHING", ""}, {"X%", null, ""},
        };
        for (Object[] p : patterns) {
            checkEq(p[2], String.join(" ", rows(meta.getColumns(null, null, (String) p[0], (String) p[1]), "TABLE_NAME",
                                                "COLUMN_NAME")).replace('|', '.'),
                    "getColumns(" + p[0] + ", " + p[1] + ")");
        }
        List<String> index = rows(meta.getIndexInfo(null, null, "people", true, false), "TYPE", "ORDINAL_POSITION",
                                  "PAGES", "FRAGMENTATION");
        checkEq(List.of("0|0|0|0"), index, "a table without index: the summary row");
    }

    static void genericProgram() throws Exception {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        schema.SchemaDump.dump(meta, null, new PrintStream(bytes, true, "UTF-8"));
        String listing = bytes.toString(StandardCharsets.UTF_8);
        String expected = "database LOMASQL 4.0\n"
            + "table PEOPLE\n"
            + "  column 1 NAME CHAR size 12 type 1 nullable\n"
            + "  column 2 AGE INTEGER size 3 type 4 nullable\n"
            + "  column 3 BORN DATE size 10 type 91 nullable\n"
            + "  column 4 OK BIT size 1 type -7 nullable\n"
            + "  column 5 PRICE NUMERIC size 5 type 2 nullable\n";
        checkEq(expected, listing, "the generic program's listing");
    }

    // The same program over a connection, as any java.sql tool gets it,
    // with the rows of every table.
    static void throughTheDriver() throws Exception {
        String url = "jdbc:odbc:loma:" + directory;
        try (java.sql.Connection c = java.sql.DriverManager.getConnection(url)) {
            java.sql.DatabaseMetaData md = c.getMetaData();
            check(url.equalsIgnoreCase(md.getURL()), "the connection's URL: " + md.getURL());
            checkEq(false, md.isReadOnly(), "not read-only");
            c.setReadOnly(true);
            checkEq(true, md.isReadOnly(), "the connection's read-only flag");
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            schema.SchemaDump.dump(md, c, new PrintStream(bytes, true, "UTF-8"));
            String listing = bytes.toString(StandardCharsets.UTF_8);
            check(listing.contains("  column 5 PRICE NUMERIC size 5 type 2 nullable\n"),
                  "the listing through a connection: " + listing);
            // The live rows, the deleted one left out, in the order of the file.
            List<String> names = new ArrayList<>();
            for (String line : listing.split("\n")) {
                if (line.startsWith("  row NAME=")) {
                    names.add(line.substring("  row NAME=".length(), line.indexOf(" | ")));
                }
            }
            checkEq(List.of("Anna", "M\u00fcller", "Zed", "Last"), names, "the rows through a connection: " + listing);
            // A view is described by the select list of a query over it.
            checkEq(List.of("1|WHO|1|CHAR|12", "2|YEARS|4|INTEGER|3"),
                    rows(md.getColumns(null, null, "adults", null), "ORDINAL_POSITION", "COLUMN_NAME", "DATA_TYPE",
                         "TYPE_NAME", "COLUMN_SIZE"), "columns of the view");
            // By table name, views among tables.
            checkEq("ADULTS.YEARS PEOPLE.NAME PEOPLE.AGE PEOPLE.PRICE",
                    String.join(" ", rows(md.getColumns(null, null, "%", "%E%"), "TABLE_NAME", "COLUMN_NAME")).replace('|', '.'),
                    "the columns of tables and views by pattern");
        }
    }

    static void tearDown() throws Exception {
        for (File f : directory.toFile().listFiles()) {
            f.delete();
        }
        Files.delete(directory);
    }

    public static void main(String[] args) throws Exception {
        setUp(args[0]);
        try {
            tablesAndTypes();
            columns();
            genericProgram();
            throughTheDriver();
        } finally {
            tearDown();
        }
        Checks.finish("JdbcCatalogTest");
    }
}
