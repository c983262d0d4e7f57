// The JPA providers over the driver: each persistence unit named on the
// command line (META-INF/persistence.xml holds one per provider, with the
// least settings it needs) runs one scenario over a table the test makes in
// the engine's own dialect: persist, find, JPQL with a parameter of every
// column type, update (and one refused for its stale version), bulk update,
// delete, and a rollback of flushed changes. Only java.sql reaches the
// driver.
package jpa;

import java.io.IOException;
import java.math.BigDecimal;
import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Calendar;
import java.util.Collections;
import java.util.Comparator;
import java.util.Date;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Stream;
import javax.persistence.EntityManager;
import javax.persistence.EntityManagerFactory;
import javax.persistence.Persistence;
import javax.persistence.Query;
import javax.persistence.RollbackException;
import javax.persistence.TemporalType;

public final class JpaScenarioTest {
    /** The table in the engine's dialect; the providers make no schema. */
    static final String TABLE = "CREATE TABLE POLICY (ID INTEGER INDEX, REVISION INTEGER, HOLDER CHAR(30), "
        + "PLATE VARCHAR(12), REMARKS TEXT, KIND CHAR(8), PREMIUM NUMERIC(9,2), RATE FLOAT, CLAIMS INTEGER, "
        + "DRIVERS SMALLINT, SFCLASS TINYINT, MILEAGE NUMERIC(15), ACTIVE BIT, STARTS DATE, CALLTIME TIME, "
        + "CHANGED TIMESTAMP, TAG VARBINARY(8))";

    private static int failures;

    private JpaScenarioTest() {}

    static void checkEq(Object expected, Object actual, String what) {
        if (expected == null ? actual != null : !expected.equals(actual)) {
            failures++;
            System.err.println("FAILED: " + what + ": expected <" + expected + "> got <" + actual + ">");
        }
    }

    public static void main(String[] args) throws Exception {
        for (String unit : args) {
            Path dir = Files.createTempDirectory("jpa" + unit);
            try {
                run(unit, "jdbc:odbc:loma:" + dir);
            } catch (Throwable e) {  // a provider's missing class, too
                failures++;
                System.err.println("FAILED: " + unit + ": the scenario broke off");
                e.printStackTrace();
            } finally {
                remove(dir);
            }
        }
        if (failures > 0) {
            System.err.println(failures + " failure(s)");
            System.exit(1);
        }
        System.out.println("JpaScenarioTest passed");
    }

    static Date at(int year, int month, int day, int hour, int minute, int second) {
        Calendar c = Calendar.getInstance();
        c.clear();
        c.set(year, month - 1, day, hour, minute, second);
        return c.getTime();
    }

    static Policy policy(int id, String holder, String plate, String remarks, Policy.Kind kind, String premium,
                         double rate, int claims, int drivers, int sfClass, long mileage, boolean active, Date starts,
                         Date callTime, Date changed, byte[] tag) {
        Policy p = new Policy();
        p.setId(id);
        p.setHolder(holder);
        p.setPlate(plate);
        p.setRemarks(remarks);
        p.setKind(kind);
        p.setPremium(new BigDecimal(premium));
        p.setRate(rate);
        p.setClaims(claims);
        p.setDrivers((short) drivers);
        p.setSfClass((byte) sfClass);
        p.setMileage(mileage);
        p.setActive(active);
        p.setStarts(starts);
        p.setCallTime(callTime);
        p.setChanged(changed);
        p.setTag(tag);
        return p;
    }

    static List<Policy> policies() {
        return Arrays.asList(
            policy(1, "Anna Müller", "M-AB 123", "first policy", Policy.Kind.CAR, "350.50", 0.75, 0, 1, 12,
                   12_000_000_000L, true, at(2024, 1, 1, 0, 0, 0), at(1970, 1, 1, 8, 30, 0), at(2024, 1, 2, 9, 10, 11),
                   new byte[] {1, 2, 3}),
            policy(2, "Bernd Schulz", "HH-X 9", "second policy", Policy.Kind.VAN, "1200.00", 1.25, 2, 3, -1, 40_000L,
                   false, at(2023, 6, 15, 0, 0, 0), at(1970, 1, 1, 17, 45, 30), at(2023, 7, 1, 12, 0, 0),
                   new byte[] {9, 8}),
            policy(3, "Clara Weiß", "B-CW 77", null, Policy.Kind.TRUCK, "99.99", 2.5, 5, 2, 0, 5L, true,
                   at(1999, 12, 31, 0, 0, 0), at(1970, 1, 1, 23, 59, 59), at(2000, 1, 1, 0, 0, 1),
                   new byte[] {(byte) 0xFF}));
    }

    static void run(String unit, String url) throws Exception {
        try (Connection c = DriverManager.getConnection(url); Statement s = c.createStatement()) {
            s.executeUpdate(TABLE);
        }
        EntityManagerFactory factory =
            Persistence.createEntityManagerFactory(unit, Collections.singletonMap("javax.persistence.jdbc.url", url));
        try {
            scenario(unit, factory, url);
        } finally {
            factory.close();
        }
    }

    static void scenario(String unit, EntityManagerFactory factory, String url) throws Exception {
        List<Policy> stored = policies();
        inTransaction(factory, em -> {
            for (Policy p : policies()) em.persist(p);
            return null;
        });

        EntityManager em = factory.createEntityManager();
        for (Policy p : stored) {
            Policy found = em.find(Policy.class, p.getId());
            checkEq(p.state(), found == null ? null : found.state(), unit + ": find " + p.getId());
        }
        // Providers differ in a new entity's first version.
        int firstRevision = em.find(Policy.class, 2).getRevision();
        checkEq(null, em.find(Policy.class, 9), unit + ": find of a missing key");
        em.close();

        // One JPQL parameter of each attribute's type, each finding policy 2 alone.
        Policy two = stored.get(1);
        Object[][] parameters = {
            {"p.id = :v", two.getId()}, {"p.holder = :v", two.getHolder()}, {"p.plate = :v", two.getPlate()},
            {"p.remarks LIKE :v", "second%"}, {"p.kind = :v", two.getKind()}, {"p.premium = :v", two.getPremium()},
            {"p.rate = :v", two.getRate()}, {"p.claims = :v", two.getClaims()}, {"p.drivers = :v", two.getDrivers()},
            {"p.sfClass = :v", two.getSfClass()}, {"p.mileage = :v", two.getMileage()},
            {"p.active = :v", two.isActive()}, {"p.starts = :v", TemporalType.DATE, two.getStarts()},
            {"p.callTime = :v", TemporalType.TIME, two.getCallTime()},
            {"p.changed = :v", TemporalType.TIMESTAMP, two.getChanged()}, {"p.tag = :v", two.getTag()},
        };
        em = factory.createEntityManager();
        for (Object[] t : parameters) {
            Query q = em.createQuery("SELECT p FROM Policy p WHERE " + t[0] + " ORDER BY p.id");
            if (t.length == 3) {
                q.setParameter("v", (Date) t[2], (TemporalType) t[1]);
            } else {
                q.setParameter("v", t[1]);
            }
            checkEq("[2]", ids(q), unit + ": JPQL " + t[0]);
        }
        Query ranged = em.createQuery("SELECT p FROM Policy p WHERE p.premium BETWEEN ?1 AND ?2 AND p.active = ?3 "
                                      + "AND p.starts < ?4 ORDER BY p.premium DESC");
        ranged.setParameter(1, new BigDecimal("50")).setParameter(2, new BigDecimal("400")).setParameter(3, true)
            .setParameter(4, at(2030, 1, 1, 0, 0, 0), TemporalType.DATE);
        checkEq("[1, 3]", ids(ranged), unit + ": JPQL with positional parameters");
        checkEq(2L, em.createQuery("SELECT COUNT(p) FROM Policy p WHERE p.claims >= :n").setParameter("n", 1)
                        .getSingleResult(), unit + ": COUNT with a parameter");
        Object[] row = (Object[]) em.createQuery("SELECT p.holder, p.premium FROM Policy p WHERE p.id = :id")
                           .setParameter("id", 3).getSingleResult();
        checkEq("Clara Weiß 99.99", row[0] + " " + row[1], unit + ": a projection");
        em.close();

        // An update of a found entity raises its version.
        inTransaction(factory, e -> {
            Policy p = e.find(Policy.class, 2);
            p.setPremium(new BigDecimal("1300.00"));
            p.setActive(true);
            p.setChanged(at(2024, 2, 29, 23, 0, 0));
            return null;
        });
        Policy updated = read(factory, 2);
        checkEq("1300.00 true " + (firstRevision + 1),
                updated.getPremium() + " " + updated.isActive() + " " + updated.getRevision(),
                unit + ": an updated entity");
        checkEq(at(2024, 2, 29, 23, 0, 0), new Date(updated.getChanged().getTime()), unit + ": an updated timestamp");

        // A change made from a stale version finds no row of that version
        // (the update's count is 0): its commit fails, the other stays.
        EntityManager stale = factory.createEntityManager();
        Policy staleTwo = stale.find(Policy.class, 2);
        inTransaction(factory, e -> {
            e.find(Policy.class, 2).setClaims(4);
            return null;
        });
        stale.getTransaction().begin();
        staleTwo.setClaims(99);
        String staleCommit = "committed";
        try {
            stale.getTransaction().commit();
        } catch (RollbackException e) {
            staleCommit = "rolled back";
        }
        stale.close();
        checkEq("rolled back 4", staleCommit + " " + read(factory, 2).getClaims(), unit + ": a commit of a stale version");

        // A bulk update with parameters.
        checkEq(1, inTransaction(factory, e -> e.createQuery("UPDATE Policy p SET p.claims = p.claims + :step, "
                                                               + "p.rate = :rate WHERE p.kind = :kind")
                                                    .setParameter("step", 10).setParameter("rate", 3.5)
                                                    .setParameter("kind", Policy.Kind.TRUCK).executeUpdate()),
                unit + ": the rows of a bulk update");
        Policy bulk = read(factory, 3);
        checkEq("15 3.5", bulk.getClaims() + " " + bulk.getRate(), unit + ": a bulk-updated entity");

        // Changes flushed and rolled back leave nothing behind.
        EntityManager rolled = factory.createEntityManager();
        rolled.getTransaction().begin();
        rolled.persist(policy(4, "Dora", "K-D 4", "rolled back", Policy.Kind.CAR, "1.00", 1, 1, 1, 1, 1L, true,
                              at(2024, 3, 1, 0, 0, 0), at(1970, 1, 1, 1, 0, 0), at(2024, 3, 1, 1, 0, 0), new byte[] {4}));
        rolled.find(Policy.class, 1).setHolder("Nobody");
        rolled.flush();
        checkEq(4, rolled.createQuery("UPDATE Policy p SET p.premium = p.premium * 2").executeUpdate(),
                unit + ": the rows of a bulk update to roll back");
        rolled.getTransaction().rollback();
        rolled.close();
        checkEq(null, read(factory, 4), unit + ": a persisted entity rolled back");
        checkEq(stored.get(0).state(), read(factory, 1).state(), unit + ": an update rolled back");
        checkEq("3 1750.49 Anna Müller", tableState(url), unit + ": the table after the rollback");

        // Deletes: one found entity, then the rest by a bulk delete.
        inTransaction(factory, e -> {
            e.remove(e.find(Policy.class, 3));
            return null;
        });
        checkEq(null, read(factory, 3), unit + ": a removed entity");
        checkEq(2, inTransaction(factory, e -> e.createQuery("DELETE FROM Policy p WHERE p.id >= :first")
                                                    .setParameter("first", 1).executeUpdate()),
                unit + ": the rows of a bulk delete");
        checkEq("0 null null", tableState(url), unit + ": the table after the deletes");
    }

    static <T> T inTransaction(EntityManagerFactory factory, Function<EntityManager, T> work) {
        EntityManager em = factory.createEntityManager();
        try {
            em.getTransaction().begin();
            T result = work.apply(em);
            em.getTransaction().commit();
            return result;
        } finally {
            if (em.getTransaction().isActive()) em.getTransaction().rollback();
            em.close();
        }
    }

    static Policy read(EntityManagerFactory factory, int id) {
        EntityManager em = factory.createEntityManager();
        try {
            return em.find(Policy.class, id);
        } finally {
            em.close();
        }
    }

    static String ids(Query q) {
        List<Integer> ids = new ArrayList<>();
        for (Object p : q.getResultList()) ids.add(((Policy) p).getId());
        return ids.toString();
    }

    /** The rows, the premiums' sum and the holder of policy 1, read past the provider. */
    static String tableState(String url) throws Exception {
        try (Connection c = DriverManager.getConnection(url); Statement s = c.createStatement();
             ResultSet r = s.executeQuery("SELECT COUNT(*), SUM(PREMIUM) FROM POLICY")) {
            r.next();
            try (Statement h = c.createStatement();
                 ResultSet holder = h.executeQuery("SELECT HOLDER FROM POLICY WHERE ID = 1")) {
                return r.getInt(1) + " " + plain(r.getBigDecimal(2)) + " " + (holder.next() ? holder.getString(1) : null);
            }
        }
    }

    static String plain(BigDecimal d) {
        return d == null ? null : d.stripTrailingZeros().toPlainString();
    }

    static void remove(Path dir) {
        try (Stream<Path> paths = Files.walk(dir)) {
            for (Path p : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.deleteIfExists(p);
            }
        } catch (IOException e) {
            System.err.println("cannot remove " + dir + ": " + e);
        }
    }
}
