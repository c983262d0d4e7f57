// What console tools list as a database's facts: they call the methods of
// the driver's objects by name, through reflection on the object's own
// class (getClass().getMethod(...).invoke), as a command that prints every
// DatabaseMetaData answer does. It knows nothing of the driver beyond
// java.sql.
package schema;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;

public final class ReflectedInfo {
    private ReflectedInfo() {}

    /**
     * Calls, through target's own class, every method of the java.sql
     * interface that takes nothing or one int (the int 1), or with
     * readersOnly those of them whose names begin with "get" or "is", and
     * answers the names of those that reflection could not call. A method
     * that ran and threw counts as called; a result set it answers is
     * closed.
     */
    public static List<String> uncallable(Object target, Class<?> javaSql, boolean readersOnly) {
        List<String> refused = new ArrayList<>();
        for (Method declared : javaSql.getMethods()) {
            Class<?>[] parameters = declared.getParameterTypes();
            boolean takesInt = parameters.length == 1 && parameters[0] == int.class;
            String name = declared.getName();
            if (parameters.length > 1 || (parameters.length == 1 && !takesInt)
                    || (readersOnly && !name.startsWith("get") && !name.startsWith("is"))) {
                continue;
            }
            try {
                Object answer = target.getClass().getMethod(name, parameters)
                    .invoke(target, takesInt ? new Object[] {1} : new Object[0]);
                if (answer instanceof java.sql.ResultSet) {
                    ((java.sql.ResultSet) answer).close();
                }
            } catch (InvocationTargetException e) {
                // the driver answered by throwing: the method was reached
            } catch (ReflectiveOperationException e) {
                refused.add(name + ": " + e.getClass().getSimpleName());
            } catch (java.sql.SQLException e) {
                // closing an answer failed: the method itself was reached
            }
        }
        return refused;
    }
}
