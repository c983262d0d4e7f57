#!/usr/bin/env python3
"""Packs a kernel's tariff tables into read-only data of its library.

Reads a table catalogue (TSV) and one CSV file per table from a data
directory, checks every table against the catalogue, and writes:
  <out>/<stem>.bin      all tables as little-endian doubles, one after another
  <out>/<stem>_data.c   top-level assembler that .incbin's the blob into
                        read-only data, one hidden symbol per table
  <out>/<stem>.h        the symbols, their row and column counts, the key
                        columns proven sorted, and the largest packed row count

Contracts:
  - A table is refused (exit status 1, one line per fault on stderr) when
    its CSV is missing, its header or any row has another column count than
    the catalogue, its row count differs, a cell is not a finite decimal
    number, or its rows are not ascending by the key-column tuple. Repeated
    key tuples are accepted only as the catalogue's `duplicates` column
    says: `no`, `first` (allowed; the first stored row is the one a search
    returns) or `identical` (allowed only where the whole row repeats).
  - A double written as its shortest round-trip decimal is packed bit for
    bit; the packer never rounds.

Catalogue columns (tab-separated, header line first, `#` lines ignored;
extra columns are ignored): table, rows, cols, keys, results, duplicates.
A file named PLACEHOLDER in the data directory marks the data set as
placeholders; the header then says so (kTablesArePlaceholders).
"""

import argparse
import csv
import math
import os
import re
import struct
import sys

REQUIRED_COLUMNS = ("table", "rows", "cols", "keys", "results", "duplicates")
DUPLICATE_MODES = ("no", "first", "identical")
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class CatalogueError(Exception):
    pass


def read_catalogue(path):
    """Returns the catalogue's tables as a list of dicts, in file order."""
    with open(path, newline="", encoding="utf-8") as f:
        lines = [line for line in f if line.strip() and not line.startswith("#")]
    reader = csv.DictReader(lines, delimiter="\t")
    missing = [c for c in REQUIRED_COLUMNS if c not in (reader.fieldnames or [])]
    if missing:
        raise CatalogueError(f"{path}: catalogue lacks column(s) {', '.join(missing)}")
    tables = []
    seen = set()
    for number, row in enumerate(reader, start=2):
        name = row["table"]
        where = f"{path}:{number}: table {name!r}"
        if not IDENT.match(name or ""):
            raise CatalogueError(f"{where}: a table name must be an identifier")
        if name in seen:
            raise CatalogueError(f"{where}: listed twice")
        seen.add(name)
        try:
            rows, cols, keys, results = (int(row[c]) for c in ("rows", "cols", "keys", "results"))
        except ValueError:
            raise CatalogueError(f"{where}: rows, cols, keys and results must be integers")
        if rows < 0 or results < 1 or keys < 0 or keys + results != cols:
            raise CatalogueError(f"{where}: needs rows >= 0, results >= 1 and keys + results = cols")
        if row["duplicates"] not in DUPLICATE_MODES:
            raise CatalogueError(f"{where}: duplicates must be one of {', '.join(DUPLICATE_MODES)}")
        tables.append(dict(name=name, rows=rows, cols=cols, keys=keys, results=results,
                           duplicates=row["duplicates"]))
    return tables


def parse_cell(text):
    value = float(text)  # accepts what the generator writes; rejects empty cells
    if not math.isfinite(value):
        raise ValueError("not a finite number")
    return value


def read_table(table, data_dir):
    """Returns (rows as lists of floats, list of faults)."""
    path = os.path.join(data_dir, table["name"] + ".csv")
    name, cols = table["name"], table["cols"]
    if not os.path.isfile(path):
        return None, [f"{name}: data file {path} is missing"]
    faults = []
    rows = []
    with open(path, newline="", encoding="ascii", errors="replace") as f:
        reader = csv.reader(f)
        header = next(reader, None)
        if header is None:
            return None, [f"{path}: empty file (a header line is required)"]
        if len(header) != cols:
            faults.append(f"{path}: header has {len(header)} columns, catalogue says {cols}")
        for line_no, cells in enumerate(reader, start=2):
            if not cells:
                continue
            if len(cells) != cols:
                faults.append(f"{path}:{line_no}: {len(cells)} columns, catalogue says {cols}")
                continue
            try:
                rows.append([parse_cell(c.strip()) for c in cells])
            except ValueError:
                faults.append(f"{path}:{line_no}: a cell is not a finite decimal number")
    if not faults and len(rows) != table["rows"]:
        faults.append(f"{path}: {len(rows)} rows, catalogue says {table['rows']}")
    if not faults:
        faults.extend(check_order(table, rows, path))
    return rows, faults


def check_order(table, rows, path):
    keys = table["keys"]
    mode = table["duplicates"]
    for i in range(1, len(rows)):
        before, here = rows[i - 1][:keys], rows[i][:keys]
        if here < before:
            return [f"{path}: row {i + 1} is not in ascending order of its {keys} key column(s)"]
        if here == before:
            if mode == "no":
                return [f"{path}: rows {i} and {i + 1} repeat a key tuple, which this table does not allow"]
            if mode == "identical" and rows[i] != rows[i - 1]:
                return [f"{path}: rows {i} and {i + 1} repeat a key tuple with different values"]
    return []


ASM_TEMPLATE_HEAD = """\
/* Generated by tools/tariff_tables/pack_tables.py from {catalogue}: do not edit.
   Places the packed tariff tables of {blob_name} into read-only data without
   a C initialiser: one symbol per table, each an .incbin of its slice. */
#if defined(__ELF__)
#define TARIFF_SECTION ".section .rodata.tariff_tables,\\"a\\",@progbits\\n"
#define TARIFF_HIDE(sym) ".hidden " sym "\\n.type " sym ",@object\\n"
#define TARIFF_SIZE(sym, n) ".size " sym ", " #n "\\n"
#define TARIFF_END ".previous\\n.section .note.GNU-stack,\\"\\",@progbits\\n.previous\\n"
#elif defined(_WIN32)
#define TARIFF_SECTION ".section .rdata,\\"dr\\"\\n"
#define TARIFF_HIDE(sym) ""
#define TARIFF_SIZE(sym, n) ""
#define TARIFF_END ".text\\n"
#else
#error "packed tariff tables need an ELF or a Windows target"
#endif
#define TARIFF_STR2(x) #x
#define TARIFF_STR(x) TARIFF_STR2(x)
/* i686 Windows prefixes C symbols with an underscore; the compiler knows. */
#define TARIFF_SYM(name) TARIFF_STR(__USER_LABEL_PREFIX__) name

__asm__(TARIFF_SECTION ".balign 16\\n"
"""

ASM_TABLE = """\
        ".globl " TARIFF_SYM("{sym}") "\\n" TARIFF_HIDE(TARIFF_SYM("{sym}"))
        TARIFF_SYM("{sym}") ":\\n.incbin \\"{blob}\\", {offset}, {length}\\n"
        TARIFF_SIZE(TARIFF_SYM("{sym}"), {length})
"""

ASM_EMPTY_TABLE = """\
        ".globl " TARIFF_SYM("{sym}") "\\n" TARIFF_HIDE(TARIFF_SYM("{sym}"))
        TARIFF_SYM("{sym}") ":\\n.balign 8\\n"
"""

ASM_TAIL = """\
        TARIFF_END);
"""


def c_string_path(path):
    return path.replace("\\", "/").replace('"', '\\"')


def write_if_changed(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    try:
        with open(path, "rb") as f:
            old = f.read()
        if old == (data if isinstance(data, bytes) else data.encode("utf-8")):
            return
    except OSError:
        pass
    with open(path, mode) as f:
        f.write(data)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--catalogue", required=True, help="table catalogue (TSV)")
    parser.add_argument("--data-dir", required=True, help="directory with one <table>.csv per table")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--stem", required=True, help="base name of the output files")
    parser.add_argument("--symbol-prefix", required=True, help="prefix of the table symbols, e.g. tarvo_table_")
    parser.add_argument("--namespace", required=True, help="C++ namespace of the header's constants")
    parser.add_argument("--header-include", default=None,
                        help="how the header is included (for its own comment); default <stem>.h")
    args = parser.parse_args(argv)

    if not IDENT.match(args.symbol_prefix) or not re.match(r"^[A-Za-z_][A-Za-z0-9_:]*$", args.namespace):
        print("pack_tables: symbol prefix and namespace must be identifiers", file=sys.stderr)
        return 2
    try:
        tables = read_catalogue(args.catalogue)
    except (OSError, CatalogueError) as e:
        print(f"pack_tables: {e}", file=sys.stderr)
        return 1

    faults = []
    blob = bytearray()
    layout = []  # (table, offset, length)
    largest = 0
    for table in tables:
        rows, table_faults = read_table(table, args.data_dir)
        if table_faults:
            faults.extend(table_faults)
            continue
        offset = len(blob)
        for row in rows:
            blob += struct.pack("<%dd" % len(row), *row)
        layout.append((table, offset, len(blob) - offset))
        largest = max(largest, len(rows))
    if faults:
        for fault in faults:
            print(f"pack_tables: refused: {fault}", file=sys.stderr)
        print(f"pack_tables: {len(faults)} fault(s) in {args.data_dir}; nothing written", file=sys.stderr)
        return 1

    placeholder = os.path.isfile(os.path.join(args.data_dir, "PLACEHOLDER"))
    os.makedirs(args.out_dir, exist_ok=True)
    blob_path = os.path.abspath(os.path.join(args.out_dir, args.stem + ".bin"))
    write_if_changed(blob_path, bytes(blob))

    catalogue_name = os.path.basename(args.catalogue)
    asm = [ASM_TEMPLATE_HEAD.format(catalogue=catalogue_name, blob_name=args.stem)]
    for table, offset, length in layout:
        if length == 0:
            # A table without rows: the symbol exists and nothing is read from it.
            asm.append(ASM_EMPTY_TABLE.format(sym=args.symbol_prefix + table["name"]))
            continue
        asm.append(ASM_TABLE.format(sym=args.symbol_prefix + table["name"], blob=c_string_path(blob_path),
                                    offset=offset, length=length))
    asm.append(ASM_TAIL)
    write_if_changed(os.path.join(args.out_dir, args.stem + "_data.c"), "".join(asm))

    include = args.header_include or args.stem + ".h"
    h = [f"// Generated by tools/tariff_tables/pack_tables.py from {catalogue_name}: do not edit.\n",
         f"// #include \"{include}\": the packed tariff tables, read-only, row-major,\n",
         "// key columns first. Each array holds exactly <name>_rows * <name>_cols doubles.\n",
         "#pragma once\n\n#include <cstdint>\n\n",
         "extern \"C\" {\n"]
    for table, _, _ in layout:
        h.append(f"extern const double {args.symbol_prefix}{table['name']}[];\n")
    h.append("}\n\n")
    h.append(f"namespace {args.namespace} {{\n\n")
    h.append(f"// Rows of the longest packed table: a row-flags buffer of this size fits every table.\n")
    h.append(f"inline constexpr int kLargestTableRows = {largest};\n")
    h.append(f"inline constexpr int kTableCount = {len(layout)};\n")
    h.append(f"inline constexpr int64_t kPackedDoubles = {len(blob) // 8};\n")
    h.append("// True when the data set is the generated placeholder set, not the insurer's tables.\n")
    h.append(f"inline constexpr bool kTablesArePlaceholders = {'true' if placeholder else 'false'};\n")
    h.append("// <name>_sorted_keys: the leading columns this packer checked ascending as a\n"
             "// tuple, every cell finite; a search over at most these key columns may be\n"
             "// logarithmic (sorted_table_search.h).\n\n")
    for table, _, _ in layout:
        n = table["name"]
        h.append(f"inline constexpr int {n}_rows = {table['rows']};\n")
        h.append(f"inline constexpr int {n}_cols = {table['cols']};\n")
        h.append(f"inline constexpr int {n}_sorted_keys = {table['keys']};\n")
    h.append(f"\n}}  // namespace {args.namespace}\n")
    write_if_changed(os.path.join(args.out_dir, args.stem + ".h"), "".join(h))
    print(f"pack_tables: {len(layout)} tables, {len(blob) // 8} doubles, largest {largest} rows"
          f"{' (placeholder data)' if placeholder else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
