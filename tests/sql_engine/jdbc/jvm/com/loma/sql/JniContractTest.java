// The Java side of the JNI contract list: every native of the list is
// declared by its class with the list's parameter and return types (a
// "shadowed" one is answered by a Java method of the same name and
// parameters), static where the list says so, and no class declares a native
// the list does not hold. Loads no native code. Usage: JniContractTest LIST
package com.loma.sql;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import static com.loma.sql.Checks.check;

public class JniContractTest {
    private static final Pattern DECL = Pattern.compile("^(static\\s+)?([\\w.\\[\\]]+)\\s+(\\w+)\\s*\\((.*)\\)$");
    private static final Map<String, Class<?>> TYPES = new HashMap<>();

    static {
        TYPES.put("void", void.class);
        TYPES.put("boolean", boolean.class);
        TYPES.put("byte", byte.class);
        TYPES.put("short", short.class);
        TYPES.put("int", int.class);
        TYPES.put("long", long.class);
        TYPES.put("float", float.class);
        TYPES.put("double", double.class);
        TYPES.put("String", String.class);
        TYPES.put("Object", Object.class);
        TYPES.put("byte[]", byte[].class);
        TYPES.put("int[]", int[].class);
        TYPES.put("String[]", String[].class);
        TYPES.put("java.sql.Date", java.sql.Date.class);
        TYPES.put("java.sql.Time", java.sql.Time.class);
        TYPES.put("java.sql.Timestamp", java.sql.Timestamp.class);
        TYPES.put("java.io.InputStream", java.io.InputStream.class);
    }

    static Class<?> type(String name) throws Exception {
        if (name.equals("ResultSet")) {
            return Class.forName("com.loma.sql.ResultSet", false, JniContractTest.class.getClassLoader());
        }
        Class<?> t = TYPES.get(name);
        if (t == null) {
            throw new IllegalArgumentException("unknown type " + name);
        }
        return t;
    }

    public static void main(String[] args) throws Exception {
        ClassLoader loader = JniContractTest.class.getClassLoader();
        Set<String> listed = new HashSet<>();
        Set<Class<?>> classes = new HashSet<>();
        int count = 0;
        for (String raw : Files.readAllLines(Paths.get(args[0]))) {
            String line = raw.trim();
            if (line.isEmpty() || line.startsWith("#")) {
                continue;
            }
            String[] cols = line.split("\\|");
            String cls = cols[0].trim();
            String access = cols[2].trim();
            Matcher m = DECL.matcher(cols[1].trim());
            check(m.matches(), "readable declaration: " + line);
            if (!m.matches()) {
                continue;
            }
            count++;
            Class<?> owner = Class.forName("com.loma.sql." + cls, false, loader);
            classes.add(owner);
            List<Class<?>> params = new ArrayList<>();
            String plist = m.group(4).trim();
            if (!plist.isEmpty()) {
                for (String p : plist.split(",")) {
                    params.add(type(p.trim().split("\\s+")[0]));
                }
            }
            String name = m.group(3);
            listed.add(cls + "." + name);
            Method method;
            try {
                method = owner.getDeclaredMethod(name, params.toArray(new Class<?>[0]));
            } catch (NoSuchMethodException e) {
                check(false, cls + "." + name + params + " is not declared");
                continue;
            }
            int mods = method.getModifiers();
            String what = cls + "." + name;
            if (access.equals("shadowed")) {
                check(!Modifier.isNative(mods), what + " is answered in Java");
                check(type(m.group(2)).isAssignableFrom(method.getReturnType()), what + " return type");
                continue;
            }
            check(Modifier.isNative(mods), what + " is native");
            check(method.getReturnType() == type(m.group(2)), what + " return type");
            check(Modifier.isStatic(mods) == (m.group(1) != null), what + " static as listed");
            boolean isPublic = access.equals("public") || access.equals("unchecked");
            check(Modifier.isPublic(mods) == isPublic, what + " public as listed");
            check(Modifier.isPrivate(mods) == access.equals("private"), what + " private as listed");
        }
        for (Class<?> owner : classes) {
            for (Method method : owner.getDeclaredMethods()) {
                if (Modifier.isNative(method.getModifiers())) {
                    check(listed.contains(owner.getSimpleName() + "." + method.getName()),
                          owner.getSimpleName() + "." + method.getName() + " is native but not listed");
                }
            }
        }
        check(count == 306, "306 natives listed, found " + count);
        Checks.finish("JniContractTest (" + count + " natives)");
    }
}
