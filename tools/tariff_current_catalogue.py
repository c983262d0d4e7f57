#!/usr/bin/env python3
"""Extracts the current tariff's lookup catalogue from the tariff's written
table inventory (Markdown) into the declarative TSV files the build reads.

  tariff_current_catalogue.py <inventory.md> <out dir>

writes <out dir>/tables.tsv (one line per packed table, the packer's input),
range_lookups.tsv and exact_lookups.tsv (one line per lookup). The script
checks what it extracts against the totals the inventory states and exits
non-zero, writing nothing, when anything does not add up; the files it
writes are committed, so the build never needs the inventory itself.
"""

import collections
import os
import re
import sys

OPS = {"=": "EQ", "<": "LT", "≤": "LE", ">": "GT", "≥": "GE"}

# Tables read by several range lookups, each lookup another result column of
# the same row. Named after their first lookup like every other range table,
# except the one table that bears a name of its own.
SHARED_RANGE_TABLES = [
    ["0105", "0106"], ["0107", "0108"],
    ["T_Zahlweise_Umsetzen_2_Zahlweise", "T_Zahlweise_Umsetzen_2_Faktor_Zahlweise"],
    ["1586", "1587", "1589", "1588"], ["1590", "1592", "1591"], ["1593", "1594"],
    ["1595", "1596"], ["1597", "1598"], ["1599", "1600"], ["1601", "1602"],
    ["1603", "1604"], ["1605", "1606"], ["1607", "1608"],
]
NAMED_RANGE_TABLE = "T_Zahlweise_Umsetzen"
# The named lookups report the table-access error with these texts.
NAMED_RANGE_ERROR = {
    "T_Zahlweise_Umsetzen_2_Zahlweise": "T_Zahlweise_Umsetzen (Zahlweise)",
    "T_Zahlweise_Umsetzen_2_Faktor_Zahlweise": "T_Zahlweise_Umsetzen (Faktor_Zahlweise)",
}
# Known tables with repeated key tuples. The range search returns the first
# stored row, so repeats are legal in every range table (the inventory counts
# twenty without naming them all); an exact table's binary search may meet
# either copy, so there a repeat must be the whole record.
EXACT_TABLES_WITH_REPEATS = {"T_GrundBeitrag_VK_2010_10"}

EXPECTED = dict(range_lookups=1575, exact_lookups=122, range_tables=1559, range_doubles=590311,
                exact_tables=59, exact_doubles=138974, largest_rows=8246, shared_tables=13)


class ExtractError(Exception):
    pass


def section(lines, title):
    """Lines of the level-1 section whose heading ends with `title`."""
    start = next((i for i, l in enumerate(lines) if l.startswith("# ") and l.rstrip().endswith(title)), None)
    if start is None:
        raise ExtractError(f"no section titled {title!r}")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("# ")), len(lines))
    return lines[start:end]


def number(text):
    return float(text.replace(",", ""))


def lookup_name(item):
    item = item.strip("` ")
    return item if item.startswith("T_") else "range_lookup_" + item


def parse_callers(text):
    """'10/2020: 0072 KH (6), 0088 VK (6); common B: 0169' -> [(name, rows or None, caller)]."""
    out = []
    for group in text.split("; "):
        label, _, items = group.partition(": ")
        if not items:
            raise ExtractError(f"caller group without a label: {group!r}")
        for item in items.split(", "):
            m = re.fullmatch(r"(`[A-Za-z0-9_]+`|\d{4})(?: (KH|VK|TK|VK/TK|KH/VK))?(?: \((\d+)\))?", item.strip())
            if not m:
                raise ExtractError(f"unreadable lookup item {item!r}")
            cover = m.group(2) or ""
            caller = label.strip() + (" " + cover if cover else "")
            out.append((lookup_name(m.group(1)), int(m.group(3)) if m.group(3) else None, caller))
    return out


def parse_range_line(line, feeds):
    body = line.strip()[2:].rstrip(".")
    parts = body.split("; ")
    keys = []
    for key in parts[0].split(", "):
        m = re.fullmatch(r"`([A-Za-z_]+)` (=|<|≤|>|≥)", key.strip())
        if not m:
            raise ExtractError(f"unreadable key {key!r} in {line!r}")
        keys.append((m.group(1), OPS[m.group(2)]))
    m = re.fullmatch(r"(\d+)(?:–(\d+))? × (\d+)", parts[1])
    if not m:
        raise ExtractError(f"unreadable shape {parts[1]!r}")
    row_range = (int(m.group(1)), int(m.group(2) or m.group(1)))
    cols = int(m.group(3))
    rest = parts[2:]
    result_column, result_columns = 1, 1
    m = re.fullmatch(r"column (\d) of (\d)", rest[0])
    if m:
        result_column, result_columns = int(m.group(1)), int(m.group(2))
        rest = rest[1:]
    m = re.fullmatch(r"(?:default ([0-9]+(?:\.[0-9]+)?)|(table-access error))(?:; also ([^.]*))?\. (.*)",
                     "; ".join(rest))
    if not m:
        raise ExtractError(f"no default or table-access error in {line!r}")
    on_miss = "error" if m.group(2) else "default:" + m.group(1)
    also = (m.group(3) or "").replace("`", "")
    tail = m.group(4)
    if cols != len(keys) + result_columns:
        raise ExtractError(f"{len(keys)} keys + {result_columns} results != {cols} columns in {line!r}")
    lookups = []
    for name, rows, caller in parse_callers(tail):
        if rows is None:
            if row_range[0] != row_range[1]:
                raise ExtractError(f"{name}: no row count on a line with a row range")
            rows = row_range[0]
        if not row_range[0] <= rows <= row_range[1]:
            raise ExtractError(f"{name}: {rows} rows outside {row_range}")
        lookups.append(dict(name=name, keys=keys, rows=rows, cols=cols, result_column=result_column,
                            result_columns=result_columns, on_miss=on_miss, feeds=feeds, also=also,
                            callers=[caller]))
    return lookups


def parse_range_lookups(catalogue):
    lookups = collections.OrderedDict()
    feeds = None
    expected_in_group = {}
    for line in catalogue:
        m = re.match(r"^- (?:`([A-Za-z_]+)`|(results that are only tested)) — (\d+) lookups?:", line)
        if m:
            feeds = m.group(1) or ""
            expected_in_group[feeds] = int(m.group(3))
            continue
        if line.startswith("Exact-match lookups"):
            break
        if feeds is not None and line.startswith("  - "):
            for lookup in parse_range_line(line, feeds):
                if lookup["name"] in lookups:
                    # A lookup listed twice (one caller per line) must agree on everything else.
                    old = lookups[lookup["name"]]
                    if {k: v for k, v in old.items() if k != "callers"} != \
                            {k: v for k, v in lookup.items() if k != "callers"}:
                        raise ExtractError(f"{lookup['name']} listed twice with different definitions")
                    old["callers"] += lookup["callers"]
                else:
                    lookups[lookup["name"]] = lookup
    counted = collections.Counter(l["feeds"] for l in lookups.values())
    for feeds, n in expected_in_group.items():
        if counted[feeds] != n:
            raise ExtractError(f"{feeds or 'tested results'}: {counted[feeds]} lookups read, {n} stated")
    return lookups


def parse_exact_tables(part):
    """The family table: name -> dict(records, keys, value columns, record size)."""
    tables = collections.OrderedDict()
    for line in part:
        if not line.startswith("| ") or "`" not in line:
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 5 or not cells[1].isdigit():
            continue
        size = int(cells[1])
        keys = re.findall(r"`([A-Za-z_]+)`", cells[2])
        columns = [(int(i), n) for i, n in re.findall(r"(\d) `([A-Za-z_]+)`", cells[3])]
        listing = cells[4]
        extra = re.search(r"; the same four years for `TK` \(([\d,]+) each\) and `VK` \(([\d,]+) each\)", listing)
        if extra:
            listing = listing[:extra.start()]
        names = []
        for name, count in re.findall(r"`([A-Za-z0-9_]+)`(?: \(([\d,]+)(?: each)?\))?", listing):
            names.append(name)
            if count:
                for pending in names:
                    tables[pending] = dict(name=pending, records=int(number(count)), keys=keys,
                                           columns=columns, size=size)
                names = []
        if names:
            raise ExtractError(f"tables without a record count: {names}")
        if extra:
            base = [n for n in tables if "_Typklasse_KM_KH_" in n]
            for cover, count in (("TK", extra.group(1)), ("VK", extra.group(2))):
                for n in base:
                    name = n.replace("_KH_", "_" + cover + "_")
                    tables[name] = dict(name=name, records=int(number(count)), keys=keys,
                                        columns=columns, size=size)
    for t in tables.values():
        if len(t["keys"]) + max(i for i, _ in t["columns"]) + 1 > t["size"] + 0 and \
                max(i for i, _ in t["columns"]) >= t["size"]:
            raise ExtractError(f"{t['name']}: value column outside its record")
    return tables


def parse_exact_lookups(catalogue, tables):
    lookups = collections.OrderedDict()
    started = False
    names_by_length = sorted(tables, key=len, reverse=True)
    for line in catalogue:
        if line.startswith("Exact-match lookups"):
            started = True
            continue
        if not started or not line.startswith("- `"):
            continue
        m = re.match(r"^- `([A-Za-z_]+)` of .* — (\d+) lookups: (.*)\.$", line.strip())
        if not m:
            raise ExtractError(f"unreadable exact-lookup line {line[:80]!r}")
        column_name, stated = m.group(1), int(m.group(2))
        items = re.findall(r"`([A-Za-z0-9_]+)` \(([^)]*)\)", m.group(3))
        if len(items) != stated:
            raise ExtractError(f"{column_name}: {len(items)} lookups read, {stated} stated")
        for name, callers in items:
            table = next((t for t in names_by_length if name == t + "_" + column_name), None)
            if table is None:
                raise ExtractError(f"{name}: no table of that name with column {column_name}")
            t = tables[table]
            index = [i for i, n in t["columns"] if n == column_name]
            if len(index) != 1:
                raise ExtractError(f"{name}: column {column_name} not in {table}")
            lookups[name] = dict(name=name, table=table, column=index[0], column_name=column_name,
                                 keys=t["keys"], size=t["size"], records=t["records"], callers=callers)
    return lookups


def build(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    catalogue = section(lines, "Catalogue of the current tariff's tables")
    ranges = parse_range_lookups(catalogue)
    exact_tables = parse_exact_tables(section(lines, "Exact-match lookups"))
    exacts = parse_exact_lookups(catalogue, exact_tables)

    # Range tables: one per lookup, except the shared ones.
    owner = {}
    for group in SHARED_RANGE_TABLES:
        names = [lookup_name(n) for n in group]
        first = ranges[names[0]]
        table = NAMED_RANGE_TABLE if first["name"] in NAMED_RANGE_ERROR else "range_" + group[0]
        for position, n in enumerate(names, start=1):
            l = ranges[n]
            if (l["keys"], l["rows"], l["cols"]) != (first["keys"], first["rows"], first["cols"]) \
                    or l["result_columns"] != len(names):
                raise ExtractError(f"{n} does not share the shape of {names[0]}")
            owner[n] = table
        if sorted(ranges[n]["result_column"] for n in names) != list(range(1, len(names) + 1)):
            raise ExtractError(f"{names}: result columns are not 1..{len(names)}")
    for l in ranges.values():
        if l["name"] not in owner:
            if l["result_columns"] != 1:
                raise ExtractError(f"{l['name']} reads column {l['result_column']} of an unshared table")
            owner[l["name"]] = "range_" + l["name"][-4:]
        l["table"] = owner[l["name"]]
        if l["on_miss"] == "error":
            l["on_miss"] = "error:" + NAMED_RANGE_ERROR[l["name"]]

    range_tables = collections.OrderedDict()
    for l in sorted(ranges.values(), key=lambda l: l["table"]):
        range_tables.setdefault(l["table"], dict(name=l["table"], rows=l["rows"], cols=l["cols"],
                                                 keys=len(l["keys"]), results=l["result_columns"],
                                                 readers=[]))["readers"].append(l["name"])
    totals = dict(
        range_lookups=len(ranges), exact_lookups=len(exacts), range_tables=len(range_tables),
        range_doubles=sum(t["rows"] * t["cols"] for t in range_tables.values()),
        exact_tables=len(exact_tables),
        exact_doubles=sum(t["records"] * t["size"] for t in exact_tables.values()),
        largest_rows=max([t["rows"] for t in range_tables.values()] + [t["records"] for t in exact_tables.values()]),
        shared_tables=sum(1 for t in range_tables.values() if len(t["readers"]) > 1))
    wrong = {k: (v, EXPECTED[k]) for k, v in totals.items() if v != EXPECTED[k]}
    if wrong:
        raise ExtractError("totals differ (found, stated): " + repr(wrong))
    unread = set(exact_tables) - {l["table"] for l in exacts.values()}
    if unread:
        raise ExtractError(f"exact tables no lookup reads: {sorted(unread)}")
    return ranges, range_tables, exacts, exact_tables


def write(out_dir, ranges, range_tables, exacts, exact_tables):
    os.makedirs(out_dir, exist_ok=True)
    head = "# Generated by tools/tariff_current_catalogue.py; the build reads it, edit with care.\n"
    with open(os.path.join(out_dir, "tables.tsv"), "w", encoding="utf-8") as f:
        f.write(head)
        f.write("table\trows\tcols\tkeys\tresults\tduplicates\tkind\treaders\n")
        for t in range_tables.values():
            f.write(f"{t['name']}\t{t['rows']}\t{t['cols']}\t{t['keys']}\t{t['results']}\tfirst\trange\t"
                    f"{','.join(t['readers'])}\n")
        for t in exact_tables.values():
            duplicates = "identical" if t["name"] in EXACT_TABLES_WITH_REPEATS else "no"
            f.write(f"{t['name']}\t{t['records']}\t{t['size']}\t{len(t['keys'])}\t{t['size'] - len(t['keys'])}\t"
                    f"{duplicates}\texact\t{','.join(l['name'] for l in exacts.values() if l['table'] == t['name'])}\n")
    with open(os.path.join(out_dir, "range_lookups.tsv"), "w", encoding="utf-8") as f:
        f.write(head)
        f.write("lookup\ttable\trows\tcols\tkeys\tresult_column\tresult_columns\ton_miss\tfeeds\talso\tcallers\n")
        for l in sorted(ranges.values(), key=lambda l: l["name"]):
            keys = ",".join(f"{v} {op}" for v, op in l["keys"])
            f.write(f"{l['name']}\t{l['table']}\t{l['rows']}\t{l['cols']}\t{keys}\t{l['result_column']}\t"
                    f"{l['result_columns']}\t"
                    f"{l['on_miss']}\t{l['feeds']}\t{l['also']}\t{'; '.join(l['callers'])}\n")
    with open(os.path.join(out_dir, "exact_lookups.tsv"), "w", encoding="utf-8") as f:
        f.write(head)
        f.write("lookup\ttable\tkeys\trecord_doubles\tcolumn\tcolumn_name\tcomparator\ton_miss\tcallers\n")
        for l in exacts.values():
            f.write(f"{l['name']}\t{l['table']}\t{','.join(l['keys'])}\t{l['size']}\t{l['column']}\t"
                    f"{l['column_name']}\tcompare_keys_{len(l['keys'])}\terror:{l['table']} ({l['column_name']})\t"
                    f"{l['callers']}\n")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        result = build(argv[1])
    except (OSError, ExtractError) as e:
        print(f"tariff_current_catalogue: {e}", file=sys.stderr)
        return 1
    write(argv[2], *result)
    ranges, range_tables, exacts, exact_tables = result
    print(f"{len(ranges)} range lookups over {len(range_tables)} tables, "
          f"{len(exacts)} exact lookups over {len(exact_tables)} tables")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
