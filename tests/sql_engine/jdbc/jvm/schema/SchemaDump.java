// A generic JDBC program of the kind schema browsers and table dumps are:
// it knows nothing of the driver beyond java.sql. It lists every table of a
// database with its columns (name, type, size, nullability, position) and,
// given a connection, the rows of each table.
//
// Usage: java -cp <driver jar>:. schema.SchemaDump <JDBC URL>
package schema;

import java.io.PrintStream;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.List;

public final class SchemaDump {
    private SchemaDump() {}

    /** Lists tables and columns through the metadata; dumps rows when rows is not null. */
    public static void dump(DatabaseMetaData meta, Connection rows, PrintStream out) throws SQLException {
        out.println("database " + meta.getDatabaseProductName() + " " + meta.getDatabaseProductVersion());
        List<String> tables = new ArrayList<>();
        try (ResultSet t = meta.getTables(null, null, null,
                                          new String[] {"TABLE"})) {
            while (t.next()) {
                tables.add(t.getString("TABLE_NAME"));
            }
        }
        for (String table : tables) {
            out.println("table " + table);
            try (ResultSet c = meta.getColumns(null, null, table, null)) {
                if (c == null) {
                    continue;
                }
                while (c.next()) {
                    out.println("  column " + c.getInt("ORDINAL_POSITION") + " " + c.getString("COLUMN_NAME") + " "
                                + c.getString("TYPE_NAME") + " size " + c.getInt("COLUMN_SIZE") + " type "
                                + c.getInt("DATA_TYPE") + (c.getInt("NULLABLE") == DatabaseMetaData.columnNullable
                                                           ? " nullable" : " not null"));
                }
            }
            if (rows != null) {
                dumpRows(rows, table, out);
            }
        }
    }

    private static void dumpRows(Connection connection, String table, PrintStream out) throws SQLException {
        try (Statement s = connection.createStatement(); ResultSet r = s.executeQuery("SELECT * FROM " + table)) {
            ResultSetMetaData md = r.getMetaData();
            while (r.next()) {
                StringBuilder line = new StringBuilder("  row");
                for (int i = 1; i <= md.getColumnCount(); i++) {
                    Object value = r.getObject(i);
                    line.append(i == 1 ? " " : " | ").append(md.getColumnLabel(i)).append('=')
                        .append(r.wasNull() ? "NULL" : value);
                }
                out.println(line);
            }
        }
    }

    public static void main(String[] args) throws SQLException {
        if (args.length != 1) {
            System.err.println("usage: SchemaDump <JDBC URL>");
            System.exit(2);
        }
        try (Connection c = DriverManager.getConnection(args[0])) {
            dump(c.getMetaData(), c, System.out);
        }
    }
}
