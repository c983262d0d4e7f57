#!/usr/bin/env python3
"""Builds the declarative lookup catalogue of the tarvo8 kernel.

Reads the tariff's accessor descriptor list (one line per accessor, in the
form "- `name`: keys VAR (op), ...; result column b of c; [same table as
`other`;] on a miss: default X | code 1 with "text" and 0.0", or for exact
accessors "- `name`: exact key VAR, ...; records of n doubles, the k key
doubles first; returns double d of the record; ...") and writes
tariff_gen8/lookups.tsv. It refuses to write when the descriptors do not
add up to the totals the tariff documents (accessor, key, operator and
reporting counts), so a damaged or partial list never becomes a catalogue.

Usage: tariff_gen8_catalogue.py DESCRIPTOR_TEXT OUT_TSV
"""
import re
import sys

OPS = {"=": "EQ", "<": "LT", "<=": "LE", ">": "GT", ">=": "GE"}

# Totals that the tariff documents for its accessor set.
EXPECTED = {
    "accessors": 370, "range": 365, "exact": 5, "keys": 954,
    "EQ": 639, "GE": 140, "LE": 129, "GT": 28, "LT": 18, "reporting": 9,
}

LINE = re.compile(r"^- `(?P<name>[A-Za-z0-9_]+)`: (?P<body>.*)$")
RANGE = re.compile(
    r"^keys (?P<keys>.*?); result column (?P<b>\d) of (?P<c>\d);"
    r"(?: same table as `(?P<shared>[A-Za-z0-9_]+)`;)? on a miss: (?P<miss>.*)\.$")
EXACT = re.compile(
    r"^exact key (?P<keys>.*?); records of (?P<size>\d+) doubles, the (?P<nkeys>\d) key doubles"
    r" first; returns double (?P<col>\d+) of the record;(?: same table as `(?P<shared>[A-Za-z0-9_]+)`;)?"
    r" on a miss: code 1 with \"(?P<text>[^\"]+)\" and 0\.0\.$")
KEY = re.compile(r"^(?P<var>[A-Za-z_]+) \((?P<op><=|>=|=|<|>)\)$")
DEFAULT = re.compile(r"^default (?P<value>-?[0-9.]+)$")
REPORT = re.compile(r"^code 1 with \"(?P<text>[^\"]+)\" and 0\.0$")


# The exact accessors over the premium and tariff-group tables that the
# descriptor list does not carry: (name, table, key variables, value double,
# doubles per record, miss text).
_PREMIUM_KEYS8 = ["SPARTE", "DA", "WKZ", "TARIFGRUPPE_NUM", "REGIONALKLASSE_MOD",
                  "WAGNISSTAeRKE", "WOHNEIGENTUMS_FAKTOR", "FAHRLEISTUNG"]
_PREMIUM_KEYS5 = ["SPARTE", "DA", "WKZ", "TARIFGRUPPE_NUM", "WAGNISSTAeRKE"]
PREMIUM_ACCESSORS = [
    ("TKSatzart451_Basispraemie", "TKSatzart451", _PREMIUM_KEYS8, 9, 10, "TKSatzart451 (Basisprämie)"),
    ("TKSatzart451_2_Basispraemie", "TKSatzart451", _PREMIUM_KEYS8, 9, 10, "TKSatzart451 (Basisprämie)"),
    ("TKSatzart451_Prozentsatz", "TKSatzart451", _PREMIUM_KEYS8, 10, 10, "TKSatzart451 (Prozentsatz)"),
    ("VKSatzart450Rest_Basispraemie", "VKSatzart450Rest", _PREMIUM_KEYS5, 6, 7,
     "VKSatzart450Rest (Basisprämie)"),
    ("VKSatzart450Rest_Prozentsatz", "VKSatzart450Rest", _PREMIUM_KEYS5, 7, 7,
     "VKSatzart450Rest (Prozentsatz)"),
    ("VKSatzart451PKW_Basispraemie", "VKSatzart451PKW", _PREMIUM_KEYS8, 9, 9, "VKSatzart451PKW (Basisprämie)"),
    ("Umsetzung_Tarifgruppen_Tarifgruppe_neu", "Umsetzung_Tarifgruppen", ["TARIFGRUPPE_NUM"], 2, 2,
     "Umsetzung_Tarifgruppen (Tarifgruppe_neu)"),
]


def fail(message):
    sys.exit("tariff_gen8_catalogue: " + message)


def parse(lines):
    rows = []
    for line in lines:
        m = LINE.match(line.rstrip("\n"))
        if not m:
            continue
        name, body = m.group("name"), m.group("body")
        if not body.startswith(("keys ", "exact key ")):
            continue   # prose about the accessor kinds, not a descriptor
        r = RANGE.match(body)
        if r:
            keys = []
            for part in r.group("keys").split(", "):
                k = KEY.match(part)
                if not k:
                    fail(f"{name}: cannot read key '{part}'")
                keys.append(f"{k.group('var')}:{OPS[k.group('op')]}")
            miss = r.group("miss")
            d, t = DEFAULT.match(miss), REPORT.match(miss)
            if d:
                miss_kind, miss_value = "default", repr(float(d.group("value")))
            elif t:
                miss_kind, miss_value = "report", t.group("text")
            else:
                fail(f"{name}: cannot read miss rule '{miss}'")
            b, c = int(r.group("b")), int(r.group("c"))
            shared = r.group("shared") or ""
            # A shared table is named after the accessor of its first column.
            table = name if b == 1 else shared
            if c == 2 and b == 1 and not shared and name != "T_Zahlweise_Umsetzen_Zahlweise":
                fail(f"{name}: two result columns but no partner")
            rows.append([name, "range", table, ",".join(keys), str(b), str(c),
                         str(len(keys) + c), miss_kind, miss_value])
            continue
        e = EXACT.match(body)
        if e:
            keys = [k.strip() for k in e.group("keys").split(",")]
            if len(keys) != int(e.group("nkeys")):
                fail(f"{name}: key count differs from the record layout")
            table = re.sub(r"_(Basispraemie|Prozentsatz)$", "", name)
            rows.append([name, "exact", table, ",".join(f"{k}:EQ" for k in keys),
                         e.group("col"), "0", e.group("size"), "report", e.group("text")])
            continue
        fail(f"{name}: descriptor not understood")
    return rows


def check(rows):
    counts = {k: 0 for k in EXPECTED}
    names = set()
    for row in rows:
        if row[0] in names:
            fail(f"{row[0]} listed twice")
        names.add(row[0])
        counts["accessors"] += 1
        counts[row[1]] += 1
        if row[1] == "range":
            keys = row[3].split(",")
            counts["keys"] += len(keys)
            for k in keys:
                counts[k.split(":")[1]] += 1
            if len({k.split(":")[0] for k in keys}) != len(keys):
                fail(f"{row[0]} names a key variable twice")
        if row[7] == "report" and row[1] == "range":
            counts["reporting"] += 1
    for k, v in EXPECTED.items():
        if counts[k] != v:
            fail(f"{k}: found {counts[k]}, expected {v}")
    tables = {row[2] for row in rows if row[1] == "range"}
    if len(tables) != 354:
        fail(f"range tables: found {len(tables)}, expected 354")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        rows = parse(f)
    check(rows)
    for name, table, keys, col, size, text in PREMIUM_ACCESSORS:
        rows.append([name, "exact", table, ",".join(f"{k}:EQ" for k in keys), str(col), "0",
                     str(size), "report", text])
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write("# The table accessors of the tarvo8 model, one a line, in catalogue order.\n")
        out.write("# keys: VAR:OP in key order; b/c: result column b of c (exact: value double, 0);\n")
        out.write("# width: doubles per row or record; miss: default VALUE or report TEXT (UTF-8).\n")
        out.write("name\tkind\ttable\tkeys\tb\tc\twidth\tmiss\tmiss_value\n")
        for row in rows:
            out.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
