// The README's first program for the SQL engine: plain java.sql over a
// database directory (the first argument), run by the main job.
import java.sql.*;

public class SqlQuickStart {
    public static void main(String[] args) throws SQLException {
        try (Connection c = DriverManager.getConnection("jdbc:odbc:loma:" + args[0]); Statement s = c.createStatement()) {
            c.setAutoCommit(false);
            s.executeUpdate("CREATE TABLE CUSTOMER (ID INTEGER, NAME CHAR(20))");
            s.executeUpdate("INSERT INTO CUSTOMER (ID, NAME) VALUES (1, 'Müller')");
            c.commit();
            try (ResultSet r = s.executeQuery("SELECT ID, NAME FROM CUSTOMER")) {
                while (r.next()) System.out.println(r.getInt(1) + " " + r.getString(2));
            }
        }
    }
}
