#!/usr/bin/env python3
"""Generator of both sides of liblomasql's JNI contract.

Reads sql_engine/jdbc/jni_contract.txt (one native a line: class | Java
declaration | Java access | guard | layer) and writes, as asked:

  java TEMPLATE_DIR OUT_DIR   each class's Java source: its template
                              <Class>.java.in with the line holding
                              @JNI_NATIVES@ replaced by the native declarations
  header OUT.h                the C++ prototypes of every native's body
                              (lomasql::jni::<Class>_<method>)
  entries OUT.cpp             the exported Java_com_loma_sql_* entry points of
                              the natives whose body exists (layer not
                              "pending"); each runs its body inside the guard
                              the contract names, so no native can hold
                              engine objects outside its guard frame
  symbols OUT.txt             "<symbol> <layer>" for every native
  def OUT.def                 the module-definition file of the 32-bit Windows
                              DLL: each exported native under the name a
                              32-bit JVM looks up, "_<symbol>@<bytes of its
                              arguments>" (stdcall), and the load hook

The contract is checked on every run: known types, known access, guard and
layer words, no method declared twice in a class (JNI short names carry no
parameter types). Output files are rewritten only when their text changes.
"""
import os
import re
import sys

PACKAGE = "com.loma.sql"

# Java type -> (JNI C type, JNI descriptor)
TYPES = {
    "void": ("void", "V"),
    "boolean": ("jboolean", "Z"),
    "byte": ("jbyte", "B"),
    "short": ("jshort", "S"),
    "int": ("jint", "I"),
    "long": ("jlong", "J"),
    "float": ("jfloat", "F"),
    "double": ("jdouble", "D"),
    "String": ("jstring", "Ljava/lang/String;"),
    "Object": ("jobject", "Ljava/lang/Object;"),
    "byte[]": ("jbyteArray", "[B"),
    "int[]": ("jintArray", "[I"),
    "String[]": ("jobjectArray", "[Ljava/lang/String;"),
    "java.sql.Date": ("jobject", "Ljava/sql/Date;"),
    "java.sql.Time": ("jobject", "Ljava/sql/Time;"),
    "java.sql.Timestamp": ("jobject", "Ljava/sql/Timestamp;"),
    "java.io.InputStream": ("jobject", "Ljava/io/InputStream;"),
    "ResultSet": ("jobject", "Lcom/loma/sql/ResultSet;"),
}
ACCESS = {"public", "package", "private", "unchecked", "shadowed"}
GUARDS = {"none": "kNone", "frame": "kFrame", "env": "kEnv"}
LAYERS = {"foundation", "jdbc", "pending"}

DECL = re.compile(r"^(static\s+)?([\w.\[\]]+)\s+(\w+)\s*\((.*)\)$")


class Native:
    def __init__(self, cls, static, ret, name, params, access, guard, layer, line):
        self.cls, self.static, self.ret, self.name = cls, static, ret, name
        self.params, self.access, self.guard, self.layer = params, access, guard, layer
        self.line = line

    @property
    def symbol(self):
        # Names of this contract hold no '_' or non-ASCII characters, so the
        # JNI short name needs no escapes (checked in parse()).
        return "Java_%s_%s_%s" % (PACKAGE.replace(".", "_"), self.cls, self.name)

    @property
    def body(self):
        return "%s_%s" % (self.cls, self.name)

    @property
    def descriptor(self):
        return "(" + "".join(TYPES[t][1] for t, _ in self.params) + ")" + TYPES[self.ret][1]

    @property
    def stdcall_bytes(self):
        # JNIEnv* and the object or class, then the arguments: a jlong or
        # jdouble takes 8 bytes of the 32-bit stack, everything else 4.
        return 8 + sum(8 if TYPES[t][0] in ("jlong", "jdouble") else 4 for t, _ in self.params)

    def c_params(self):
        this = "jclass self" if self.static else "jobject self"
        return ["JNIEnv* env", this] + ["%s %s" % (TYPES[t][0], n) for t, n in self.params]


def fail(where, message):
    sys.exit("%s: %s" % (where, message))


def parse(path):
    natives = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = "%s:%d" % (path, number)
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            cols = [c.strip() for c in text.split("|")]
            if len(cols) != 5:
                fail(where, "expected 5 columns, found %d" % len(cols))
            cls, decl, access, guard, layer = cols
            m = DECL.match(decl)
            if not m or not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", cls):
                fail(where, "cannot read the declaration %r" % decl)
            static, ret, name, plist = bool(m.group(1)), m.group(2), m.group(3), m.group(4).strip()
            if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", name):
                fail(where, "method name %r needs JNI escapes" % name)
            params = []
            if plist:
                for p in plist.split(","):
                    parts = p.split()
                    if len(parts) != 2:
                        fail(where, "cannot read the parameter %r" % p)
                    params.append((parts[0], parts[1]))
            for t in [ret] + [t for t, _ in params]:
                if t not in TYPES or (t == "void" and t != ret):
                    fail(where, "unknown type %r" % t)
            if access not in ACCESS:
                fail(where, "unknown Java access %r" % access)
            if guard not in GUARDS:
                fail(where, "unknown guard %r" % guard)
            if layer not in LAYERS:
                fail(where, "unknown layer %r" % layer)
            if (cls, name) in seen:
                fail(where, "%s.%s is declared twice" % (cls, name))
            seen.add((cls, name))
            natives.append(Native(cls, static, ret, name, params, access, guard, layer, number))
    if not natives:
        fail(path, "no natives")
    return natives


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def classes_in_order(natives):
    order = []
    for n in natives:
        if n.cls not in order:
            order.append(n.cls)
    return order


def java_declaration(n):
    if n.access == "shadowed":
        return "// %s %s%s: answered in Java above" % (n.ret, n.name, n.descriptor)
    mods = {"package": [], "unchecked": ["public"]}.get(n.access, [n.access])
    if n.static:
        mods.append("static")
    mods.append("native")
    params = ", ".join("%s %s" % p for p in n.params)
    throws = "" if n.static or n.access == "unchecked" else " throws java.sql.SQLException"
    return "%s %s %s(%s)%s;" % (" ".join(mods), n.ret, n.name, params, throws)


def gen_java(natives, template_dir, out_dir):
    for cls in classes_in_order(natives):
        template = os.path.join(template_dir, cls + ".java.in")
        with open(template, encoding="utf-8") as f:
            lines = f.read().split("\n")
        marks = [i for i, l in enumerate(lines) if "@JNI_NATIVES@" in l]
        if len(marks) != 1:
            fail(template, "needs exactly one @JNI_NATIVES@ line")
        indent = re.match(r"\s*", lines[marks[0]]).group(0)
        decls = [indent + "// Generated from the JNI contract list; do not edit."]
        decls += [indent + java_declaration(n) for n in natives if n.cls == cls]
        lines[marks[0]:marks[0] + 1] = decls
        out = os.path.join(out_dir, *PACKAGE.split("."), cls + ".java")
        write_if_changed(out, "// Generated from %s.java.in and the JNI contract list.\n" % cls + "\n".join(lines))


HEADER_TOP = """// Generated from the JNI contract list; do not edit.
// The bodies of liblomasql's natives, one function each. The exported entry
// point Java_com_loma_sql_<Class>_<method> calls <Class>_<method> inside the
// native-call guard the contract names, so a body runs wholly inside its
// frame: every engine object it makes is gone before the guard's last leave
// may compact the heap.
#pragma once

#include <jni.h>

namespace lomasql::jni {
"""


def gen_header(natives, out):
    lines = [HEADER_TOP]
    for cls in classes_in_order(natives):
        lines.append("// %s.%s" % (PACKAGE, cls))
        for n in natives:
            if n.cls == cls:
                lines.append("%s %s(%s);  // %s%s" % (TYPES[n.ret][0], n.body, ", ".join(n.c_params()),
                                                    n.descriptor, "" if n.layer != "pending" else " (pending)"))
        lines.append("")
    lines.append("}  // namespace lomasql::jni\n")
    write_if_changed(out, "\n".join(lines))


def gen_entries(natives, header_name, out):
    lines = ["// Generated from the JNI contract list; do not edit.",
             "// liblomasql's exported natives: each runs its body inside its guard.",
             '#include "%s"' % header_name,
             '#include "sql_engine/jdbc/native_call.h"',
             "",
             'extern "C" {',
             ""]
    for n in natives:
        if n.layer == "pending":
            continue
        args = ", ".join(["env", "self"] + [name for _, name in n.params])
        lines.append("JNIEXPORT %s JNICALL %s(%s) {" % (TYPES[n.ret][0], n.symbol, ", ".join(n.c_params())))
        lines.append("  return lomasql::jni::runNative<lomasql::jni::Guard::%s>(env, [&] { return lomasql::jni::%s(%s); });"
                     % (GUARDS[n.guard], n.body, args))
        lines.append("}")
        lines.append("")
    lines.append('}  // extern "C"\n')
    write_if_changed(out, "\n".join(lines))


def gen_symbols(natives, out):
    write_if_changed(out, "".join("%s %s\n" % (n.symbol, n.layer) for n in natives))


def gen_def(natives, out):
    lines = ["; Generated from the JNI contract list; do not edit.",
             "; The exports of lomasql.dll: the natives, decorated as a 32-bit JVM looks",
             "; them up (the load-time work runs from DllMain).",
             "EXPORTS"]
    for n in natives:
        if n.layer == "pending":
            continue
        name = "%s@%d" % (n.symbol, n.stdcall_bytes)
        lines.append("  _%s = %s" % (name, name))
    write_if_changed(out, "\n".join(lines) + "\n")


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    natives = parse(argv[1])
    what = argv[2]
    if what == "java" and len(argv) == 5:
        gen_java(natives, argv[3], argv[4])
    elif what == "header" and len(argv) == 4:
        gen_header(natives, argv[3])
    elif what == "entries" and len(argv) == 5:
        gen_entries(natives, argv[4], argv[3])
    elif what == "symbols" and len(argv) == 4:
        gen_symbols(natives, argv[3])
    elif what == "def" and len(argv) == 4:
        gen_def(natives, argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
