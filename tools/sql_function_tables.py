#!/usr/bin/env python3
"""Generates the SQL layer's function tables from their declarative lists.

kinds:     function_kinds.tsv -> the printed name of every kind code and the
           value operation a fixed-arity node of that kind applies.
catalogue: function_catalogue.tsv (with function_kinds.tsv) -> the rows from
           which the parser's function prototypes are made.

The generator refuses a list whose kinds are not 0..80 in order, a catalogue
row whose arity disagrees with its kind, a repeated name, or a synonym that
does not follow a row of the same kind and prototype.

usage: sql_function_tables.py kinds <function_kinds.tsv> <out.inc>
       sql_function_tables.py catalogue <function_catalogue.tsv> <function_kinds.tsv> <out.inc>
"""
import sys

KIND_COUNT = 81
TIMESTAMP_KINDS = (46, 47)
ARGUMENTS = {"char": "kCharacter", "int": "kInteger", "num": "kNumeric", "float": "kFloat",
             "date": "kDate", "interval": "kInterval"}
RESULTS = {"CHAR": "kChar255", "INTEGER": "kInteger10", "NUMERIC": "kNumeric15_4",
           "FLOAT": "kFloat", "DATE": "kDate", "TIME": "kTime", "TIMESTAMP": "kTimestamp",
           "-": "kNone"}
SHAPES = {"0": "kNiladic", "1": "kArity1", "2": "kArity2", "3": "kArity3", "4": "kArity4",
          "decode": "kDecode", "ifnull": "kIfNull", "synonym": "kSynonym"}


def fail(text):
    sys.stderr.write("sql_function_tables: " + text + "\n")
    sys.exit(1)


def read_rows(path):
    with open(path) as f:
        lines = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    header = lines[0].split("\t")
    rows = []
    for l in lines[1:]:
        fields = l.split("\t")
        if len(fields) != len(header):
            fail(f"{path}: line {l!r} has {len(fields)} fields, expected {len(header)}")
        rows.append(dict(zip(header, fields)))
    return rows


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def read_kinds(path):
    kinds = read_rows(path)
    if [int(k["kind"]) for k in kinds] != list(range(KIND_COUNT)):
        fail(f"{path}: kinds must be 0..{KIND_COUNT - 1} in order")
    for k in kinds:
        if (k["arity"] == "-") != (k["operation"] == "-"):
            fail(f"{path}: kind {k['kind']} needs both an arity and an operation, or neither")
        if k["arity"] != "-" and k["arity"] not in "1234":
            fail(f"{path}: kind {k['kind']} has arity {k['arity']}")
    return kinds


def generate_kinds(kinds_path, out_path):
    kinds = read_kinds(kinds_path)
    out = ["// Generated from function_kinds.tsv by tools/sql_function_tables.py; do not edit.",
           f"inline constexpr int32_t kFunctionKindCount = {KIND_COUNT};",
           f"inline constexpr const char* kFunctionKindNames[{KIND_COUNT}] = {{"]
    out += [f"    {c_string(k['name'])}," for k in kinds]
    out.append("};")
    out.append(f"inline constexpr int8_t kFunctionKindArity[{KIND_COUNT}] = {{")
    out.append("    " + ", ".join("0" if k["arity"] == "-" else k["arity"] for k in kinds) + ",")
    out.append("};")
    out.append(f"inline constexpr FunctionEvaluator kFunctionKindEvaluators[{KIND_COUNT}] = {{")
    for k in kinds:
        if k["arity"] == "-":
            out.append(f"    nullptr,  // {k['kind']}")
            continue
        n = int(k["arity"])
        params = ", ".join(f"v[{i}]" for i in range(1, n))
        out.append(f"    [](SQLConst* const* v) -> SQLConst* {{ return v[0]->{k['operation']}({params}); }},"
                   f"  // {k['kind']}")
    out.append("};")
    with open(out_path, "w") as f:
        f.write("\n".join(out) + "\n")


def generate_catalogue(catalogue_path, kinds_path, out_path):
    kinds = read_kinds(kinds_path)
    rows = read_rows(catalogue_path)
    seen = set()
    previous = None
    out = ["// Generated from function_catalogue.tsv by tools/sql_function_tables.py; do not edit.",
           f"inline constexpr uint32_t kFunctionCatalogueSize = {len(rows)};",
           f"inline constexpr FunctionCatalogueRow kFunctionCatalogueRows[{len(rows)}] = {{"]
    for r in rows:
        name = r["name"].upper()
        if name in seen:
            fail(f"{catalogue_path}: {name} appears twice")
        seen.add(name)
        kind = int(r["kind"])
        if not 0 <= kind < KIND_COUNT:
            fail(f"{catalogue_path}: {name} has kind {kind}")
        node = r["node"]
        if node not in SHAPES:
            fail(f"{catalogue_path}: {name} has node {node!r}")
        if r["result"] not in RESULTS:
            fail(f"{catalogue_path}: {name} has result {r['result']!r}")
        args = [] if r["arguments"] == "-" else r["arguments"].split(",")
        for a in args:
            if a not in ARGUMENTS:
                fail(f"{catalogue_path}: {name} has argument {a!r}")
        if node == "synonym":
            if previous is None or previous["kind"] != r["kind"] or previous["arguments"] != r["arguments"] \
                    or previous["result"] != r["result"] or previous["node"] == "synonym":
                fail(f"{catalogue_path}: synonym {name} does not follow its first name")
        elif node in "01234":
            if len(args) != int(node):
                fail(f"{catalogue_path}: {name} is a {node}-argument node with {len(args)} arguments")
            arity = kinds[kind]["arity"]
            wanted = "-" if node == "0" or kind in TIMESTAMP_KINDS else node
            if arity != wanted:
                fail(f"{catalogue_path}: {name} is a {node}-argument node but kind {kind} has arity {arity}")
        elif args or r["result"] != "-":
            fail(f"{catalogue_path}: {name}: the choosing node takes its arguments and type from the call")
        arg_list = ", ".join(f"ArgumentPrototype::{ARGUMENTS[a]}" for a in args)
        out.append(f"    {{{c_string(name)}, {kind}, FunctionShape::{SHAPES[node]}, {len(args)}, "
                   f"{{{arg_list}}}, ResultType::{RESULTS[r['result']]}}},")
        previous = r
    out.append("};")
    with open(out_path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "kinds":
        generate_kinds(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "catalogue":
        generate_catalogue(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        fail(__doc__.strip().splitlines()[-2].strip())


if __name__ == "__main__":
    main()
