import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.TreeSet;
import org.junit.Test;

// Every native a Java class declares is exported by its library under the JNI
// short name, and the library exports no Java entry point the class lacks.
public class ExportsTest {
    static String shortName(Class<?> cls, String method) {
        StringBuilder s = new StringBuilder("Java_").append(cls.getName()).append('_');
        for (char c : method.toCharArray()) {
            if (c == '_')
                s.append("_1");
            else if (c < 128 && Character.isLetterOrDigit(c))
                s.append(c);
            else
                throw new AssertionError("name needs escaping beyond _1: " + method);
        }
        return s.toString();
    }

    static TreeSet<String> declared(Class<?> cls) {
        TreeSet<String> names = new TreeSet<>();
        for (Method m : cls.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers()))
                continue;
            assertTrue(m + " is an instance method", !Modifier.isStatic(m.getModifiers()));
            assertEquals(m + " returns int", int.class, m.getReturnType());
            assertTrue(m.getName() + " is overloaded", names.add(shortName(cls, m.getName())));
        }
        return names;
    }

    static TreeSet<String> exported(String library) throws Exception {
        String nm = System.getenv().getOrDefault("NM", "nm");
        Process p = new ProcessBuilder(nm, "-D", "--defined-only", library)
                .redirectErrorStream(true).start();
        TreeSet<String> names = new TreeSet<>();
        try (BufferedReader r = new BufferedReader(
                new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            String line;
            while ((line = r.readLine()) != null) {
                String[] f = line.trim().split("\\s+");
                String sym = f[f.length - 1];
                if (sym.startsWith("Java_") || sym.startsWith("JNI_"))
                    names.add(sym);
            }
        }
        assertEquals("nm " + library, 0, p.waitFor());
        return names;
    }

    private static void check(String className, String libraryVar) throws Exception {
        // Not initialised: the check reads the library file, it doesn't load it.
        Class<?> cls = Class.forName(className, false, ExportsTest.class.getClassLoader());
        TreeSet<String> want = declared(cls);
        TreeSet<String> have = exported(System.getenv(libraryVar));
        TreeSet<String> missing = new TreeSet<>(want);
        missing.removeAll(have);
        TreeSet<String> extra = new TreeSet<>(have);
        extra.removeAll(want);
        assertTrue("declared but not exported: " + missing, missing.isEmpty());
        assertTrue("exported but not declared: " + extra, extra.isEmpty());
        assertTrue(want.contains("Java_" + className + "_DES3_1CBC"));
    }

    @Test
    public void jholvexNativesAreExactlyTheHfExports() throws Exception {
        check("jholvex", "HOLVEX_LIBRARY");
        assertTrue(declared(jholvex.class)
                .contains("Java_jholvex_RK_1ISO15693_1Get_1System_1Information"));
    }

    @Test
    public void julvaneNativesAreExactlyTheUhfExports() throws Exception {
        check("julvane", "ULVANE_LIBRARY");
        assertTrue(declared(julvane.class).contains("Java_julvane_RK_1G2_1SetReadProtectedWithEPC"));
    }
}
