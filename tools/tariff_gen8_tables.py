#!/usr/bin/env python3
"""The table catalogue and the placeholder tables of the tarvo8 kernel.

Two uses:
  tariff_gen8_tables.py --lookups LOOKUPS_TSV --write-catalogue TABLES_TSV
      writes the table catalogue (one line per table: name, shape, number of
      key and result columns, how repeated key tuples are treated, and whether
      the repository holds the table's real values) from the lookup catalogue.
  tariff_gen8_tables.py --catalogue TABLES_TSV --given-dir DIR --out-dir OUT --lookups LOOKUPS_TSV
      the build-time generator: copies the tables whose real values are kept
      in DIR and writes deterministic placeholders of the exact catalogue shape
      for all others, plus the PLACEHOLDER marker file.

Placeholder values are plausible but invented: keys come from the domains the
tariff uses, factors lie near 1, premiums are random amounts. The documented
sample records of the premium tables and the documented probe outcome of their
repeated keys are built in, so the lookups behave on placeholders as on real
data. A placeholder premium is never a real one.
"""
import argparse
import bisect
import csv
import itertools
import os
import random
import shutil
import sys
import zlib

# Tables whose row counts the tariff documents. Others get placeholder sizes.
KNOWN_ROWS = {
    "FV_Wagnisstaerke_faktor": 331, "FV_Wagnisstaerke_2_faktor": 331,
    "T_Anpassungen_2014_faktor": 2, "T_Anpassung_2015_faktor": 2, "range_lookup8_0082": 2,
    "T_Schutzbriefbeitrag_Faktor": 75, "T_Wohneigentum_faktor": 6,
    "T_Zahlweise_Umsetzen_Zahlweise": 10, "Wagnisstaerke_Gewerbe_2007_10_faktor": 522,
    "Zuweisung_Laufleistung_faktor": 8,
    "range_lookup8_0013": 1257, "range_lookup8_0036": 44, "range_lookup8_0038": 26,
    "range_lookup8_0122": 3, "range_lookup8_0345": 64, "range_lookup8_0347": 64,
    "range_lookup8_0349": 65, "range_lookup8_0351": 17, "range_lookup8_0353": 17,
    "range_lookup8_0355": 15, "range_lookup8_0367": 86,
    "range_lookup8_0285": 9, "range_lookup8_0288": 9, "range_lookup8_0289": 24,
    "range_lookup8_0290": 21, "range_lookup8_0291": 9,
    "range_lookup8_0011": 894, "range_lookup8_0012": 366, "range_lookup8_0015": 116,
    "range_lookup8_0021": 52, "range_lookup8_0022": 39, "range_lookup8_0282": 17,
    "range_lookup8_0254": 278, "range_lookup8_0359": 85,
    "range_lookup8_0048": 202, "range_lookup8_0049": 161, "range_lookup8_0127": 1,
    # exact-match premium and translation tables
    "KHSatzart451": 9498, "Satzart451_Kraeder_2006_10": 419,
    "Satzart451_WKZ_Gewerbe_200710": 7921, "TKSatzart451": 25337,
    "VKSatzart450Rest": 3542, "VKSatzart451PKW": 72000, "Umsetzung_Tarifgruppen": 10,
}

# How repeated key tuples are treated (default: range tables keep the first
# stored row; the real data hold such rows in some tables).
DUPLICATES = {
    "KHSatzart451": "first", "Satzart451_Kraeder_2006_10": "first",
    "Satzart451_WKZ_Gewerbe_200710": "first", "TKSatzart451": "identical",
    "VKSatzart451PKW": "identical", "VKSatzart450Rest": "no", "Umsetzung_Tarifgruppen": "no",
}

# Tables the tariff documents as holding the contents of another table.
EQUAL_CONTENTS = {
    "FV_Wagnisstaerke_2_faktor": "FV_Wagnisstaerke_faktor",
    "T_Anpassung_2015_faktor": "range_lookup8_0082",
    "range_lookup8_0288": "range_lookup8_0285",
}

# Tables whose real values the repository holds (tariff_gen8/data).
GIVEN = {"range_lookup8_0011", "range_lookup8_0012", "range_lookup8_0021",
         "range_lookup8_0122", "Umsetzung_Tarifgruppen", "T_Zahlweise_Umsetzen_Zahlweise"}

WKZ_CODES = sorted(set(
    list(range(1, 10)) + list(range(101, 106)) + [112, 113, 121, 131] + list(range(201, 205))
    + [251, 261, 272] + list(range(301, 305)) + [351, 359, 361, 372, 382] + list(range(401, 405))
    + [451] + list(range(501, 505)) + [551, 572, 581, 582, 591] + list(range(601, 606))
    + list(range(701, 706)) + [721] + list(range(801, 806)) + [812] + list(range(901, 921)) + [998]))
EQ_DOMAINS = {
    "SPARTE": [10, 20, 70], "KALENDERJAHR": list(range(2009, 2020)),
    "TARIF": [2004, 2008, 2009], "TARIFGENERATION": list(range(2, 9)),
    "TARIFGENERATION_NORK": list(range(2, 9)), "WKZ": WKZ_CODES, "WKZ_NORK": WKZ_CODES,
    "DA": [21, 32, 33, 34, 36, 42, 43, 44, 46, 71, 72], "ANZ_SCHAEDEN_VJ": [0, 1, 2, 3],
    "MITGLIEDSART": [1, 61], "WOHNEIGENTUMSART": [0, 1, 2, 3, 4, 5],
    "ZAHLWEISE": [1, 2, 4, 12], "ZAHLWEISE_NORK": [0, 1, 2, 3, 4, 6, 9, 12, 20, 99], "INKASSOART": [1, 2, 3],
    "GARAGE": [0, 1, 2], "DECKUNG_KASKO": [0, 1, 2, 3],
    "TARIFGRUPPE_NORK": [10, 11, 12, 13, 15, 50, 60, 61, 62, 90],
    "TARIFGRUPPE_NUM": [10, 11, 12, 13, 15, 50, 60, 61, 62, 90], "VN_HALTER": [0, 1],
    "WKZ_GRUPPE": [1, 2, 3, 4, 5, 6], "SF_KLASSE": list(range(-2, 26)),
    "SFKLASSE_VJ": list(range(-2, 26)), "SF_KLASSEN_KEY": [724, 729, 734, 739, 741, 743, 751, 753],
    "REGIONALKLASSE_MOD": list(range(1, 10)), "TYPKLASSE": list(range(10, 35)),
    # the two products and the module codes up to the last module the rules name
    "PRODUKT": [15, 291], "PRODUKTBAUSTEIN": list(range(1, 170)),
    "ANTRIEBSART": [1, 2, 3, 4, 5], "BETRIEBSART": list(range(1, 13)), "BAP": list(range(1, 9)),
    "KLAUSEL_RABATTSCHUTZ": [0, 1], "ZWEITWAGEN": [0, 1], "QUILMENKUNDE": [0, 1],
    # deductible codes of own-damage covers: partial 21 to 69, full 71 to 79
    "SELBSTBETEILIGUNG": [22, 26, 36, 72, 76], "GEFAHRGUT_NORK": [0, 1, 2, 3, 4, 5],
    "ANZ_VERTRAeGE_KBN": [1, 2, 3, 4, 5], "AUFBAUART_NORK": list(range(1, 60)) + list(range(300, 1500)),
}
AGES_UPPER = [20, 22, 24, 25, 29, 39, 49, 59, 64, 69, 74, 999]
AGES_LOWER = [0, 18, 21, 23, 25, 30, 40, 50, 60, 65, 70, 75]
MILEAGE_UPPER = [6000, 9000, 12000, 15000, 20000, 25000, 30000, 99999999]
MILEAGE_LOWER = [0, 6001, 9001, 12001, 15001, 20001, 25001, 30001]
UPPER = {   # bounds of columns searched with >= or >
    "ALTER_VN": AGES_UPPER, "ALTER_JUENGSTER_FAHRER": AGES_UPPER, "ALTER_JUeNGSTER_M": AGES_UPPER,
    "ALTER_JUeNGSTE_W": AGES_UPPER, "WAGNISSTAeRKE_NORK": list(range(10, 35)) + [999, 9999999],
    "WAGNISSTAeRKE": list(range(10, 35)) + [999, 9999999], "FAHRLEISTUNG": MILEAGE_UPPER,
    "FAHRLEISTUNG_NORK": MILEAGE_UPPER, "KFZ_ALTER": [1, 2, 3, 5, 10, 999],
    "HALTEDAUER": [1, 2, 3, 5, 999], "TARIFGENERATION": [2, 3, 4, 5, 6, 7, 8, 99],
    "TARIFGENERATION_NORK": [2, 3, 4, 5, 6, 7, 8, 99], "ANZ_SCHAEDEN_VJ": [0, 1, 2, 999],
    "BASISANPASSUNGSBEITRAG_VJ": [100, 250, 500, 1000, 2500, 999999999],
    "ZN_NACHLASS_EINGABE": [-30, -20, -10, -5, 0, 999], "ZN_NACHLASS_FAKTOR": [0.7, 0.8, 0.9, 1, 99],
    "SF_KLASSE": list(range(-2, 26)) + [99], "WKZ": [100, 200, 300, 400, 500, 600, 700, 800, 999],
    "NEUWERT": [10000, 20000, 40000, 80000, 999999999],
}
LOWER = {   # bounds of columns searched with <= or <
    "ALTER_VN": AGES_LOWER, "ALTER_JUENGSTER_FAHRER": AGES_LOWER,
    "WAGNISSTAeRKE_NORK": [0, 10, 15, 20, 25, 30], "FAHRLEISTUNG_NORK": MILEAGE_LOWER,
    "FAHRLEISTUNG": MILEAGE_LOWER, "KALENDERJAHR": [2004, 2008, 2009, 2010, 2012, 2014, 2016, 2018],
    "KFZ_ALTER": [0, 1, 2, 3, 5, 10], "TARIFGENERATION": list(range(2, 9)),
    "TARIFGENERATION_NORK": list(range(2, 9)), "ANZ_SCHAEDEN_VJ": [0, 1, 2, 3],
    "BASISBEITRAG_VJ": [100, 250, 500, 1000, 2500, 999999999],
    "BASISANPASSUNGSBEITRAG_VJ": [100, 250, 500, 1000, 2500, 999999999],
    "SF_KLASSE": list(range(-2, 26)), "SF_KLASSE_KH": list(range(-2, 26)),
    "REGIONALKLASSE_MOD": list(range(0, 10)), "TYPKLASSE": list(range(10, 35)),
    "ANZ_VERTRAeGE_KBN": [1, 2, 3, 5, 10], "IU_GESAMT_SUMME": [0, 10000, 25000, 50000, 100000],
    "WKZ_NORK": [0, 100, 112, 113, 300, 500, 700], "TARIFGRUPPE_NORK": [10, 11, 50, 60, 90],
}
GENERIC_EQ = list(range(10))
GENERIC_UPPER = [10, 25, 50, 100, 250, 1000, 999999]
GENERIC_LOWER = [0, 10, 25, 50, 100, 250, 1000]
ROW_CAP = {1: 40, 2: 24, 3: 36}


# Band bounds the rules state of one table: the caps by the previous year's
# premium end at 1500 (range_lookup8_0065) and the 2019 caps start at 0.
TABLE_DOMAINS = {
    ("range_lookup8_0065", "BASISANPASSUNGSBEITRAG_VJ"): [100, 250, 500, 1000, 1500],
    ("range_lookup8_0056", "BASISANPASSUNGSBEITRAG_VJ"): [0, 100, 250, 500, 1000, 2500],
    ("range_lookup8_0057", "BASISANPASSUNGSBEITRAG_VJ"): [0, 100, 250, 500, 1000, 2500],
}


def domain(var, op, table=None):
    if (table, var) in TABLE_DOMAINS:
        return TABLE_DOMAINS[(table, var)]
    if op == "EQ":
        return EQ_DOMAINS.get(var, GENERIC_EQ)
    if op in ("GE", "GT"):
        return UPPER.get(var, GENERIC_UPPER)
    return LOWER.get(var, GENERIC_LOWER)


def read_tsv(path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t"))


def lookups_by_table(lookups):
    tables = {}
    for row in lookups:
        tables.setdefault(row["table"], []).append(row)
    return tables


def key_list(row):
    return [tuple(k.split(":")) for k in row["keys"].split(",")]


def placeholder_rows(keys):
    size = 1
    for var, op in keys:
        size *= len(domain(var, op))
    return min(size, ROW_CAP.get(len(keys), 48))


def write_catalogue(lookups, path):
    out = ["# The tariff tables of the tarvo8 kernel, one a line (read by the table packer).\n",
           "# keys/results: leading key columns, trailing result columns; duplicates: how\n",
           "# repeated key tuples are treated; values: given (real values kept in data/)\n",
           "# or placeholder (generated at build time in this exact shape).\n",
           "table\trows\tcols\tkeys\tresults\tduplicates\tkind\tvalues\n"]
    for table, members in lookups_by_table(lookups).items():
        first = members[0]
        keys = key_list(first)
        cols = int(first["width"])
        rows = KNOWN_ROWS.get(table) or placeholder_rows(keys)
        dup = DUPLICATES.get(table, "no" if table in GIVEN else "first")
        values = "given" if table in GIVEN else "placeholder"
        out.append(f"{table}\t{rows}\t{cols}\t{len(keys)}\t{cols - len(keys)}\t{dup}\t{first['kind']}\t{values}\n")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(out)


def number(x):
    x = float(x)
    if x.is_integer() and abs(x) < 1e15:
        return str(int(x))
    return repr(x)


def write_csv(path, header, rows):
    with open(path, "w", newline="\n", encoding="ascii") as f:
        f.write(",".join(header) + "\n")
        for r in rows:
            f.write(",".join(number(x) for x in r) + "\n")


def spread(keys, rows, table=None):
    """rows distinct key tuples spread evenly over the sorted key domains."""
    domains = [sorted(domain(var, op, table)) for var, op in keys]
    size = 1
    for d in domains:
        size *= len(d)
    if rows > size:
        raise SystemExit(f"tariff_gen8_tables: domain of {keys} too small for {rows} rows")
    out = []
    for i in range(rows):
        index = i * size // rows
        t = []
        for d in reversed(domains):
            t.append(d[index % len(d)])
            index //= len(d)
        out.append(tuple(reversed(t)))
    return out


def result_value(rng, table, members, column, key):
    name = members[column - 1]["name"] if column - 1 < len(members) else ""
    default = members[column - 1]["miss_value"] if column - 1 < len(members) else "1.0"
    number_ = table[-4:]
    if table == "range_lookup8_0013":
        return rng.randint(1, 99) if column == 1 else round(rng.uniform(0.9, 1.3), 3)
    if table in ("range_lookup8_0015",):
        return rng.randint(0, 5)
    if table == "range_lookup8_0022":
        return rng.choice(WKZ_CODES)
    if table == "range_lookup8_0282":
        return 1.0
    if table == "range_lookup8_0254":
        return rng.choice([10, 20, 70])
    if table == "range_lookup8_0255":
        # the cover bundle of the deductible code, as the current tariff
        # publishes it: 301 for the partial-cover codes, 302 for full cover
        return 301 if key[0] < 70 else 302
    if table == "range_lookup8_0359":
        return rng.choice([10, 60])
    if table in ("range_lookup8_0036", "range_lookup8_0038") and column == 1:
        return rng.choice(EQ_DOMAINS["DA"])
    if table == "range_lookup8_0367":
        return rng.choice([724, 729, 741, 743]) if column == 1 else rng.choice([734, 739, 751, 753])
    if table in ("range_lookup8_0345", "range_lookup8_0347", "range_lookup8_0349",
                 "range_lookup8_0351", "range_lookup8_0353", "range_lookup8_0355") and column == 1:
        return key[0]
    if table == "Zuweisung_Laufleistung_faktor":
        return [1, 7, 10, 13, 16, 21, 26, 31][MILEAGE_UPPER.index(key[0])]
    if default == "100.0":
        return 30 + 5 * rng.randint(0, 43)
    if default == "7.0":
        return rng.randint(1, 6)
    if default == "999.0":
        return rng.randint(0, 30)
    del name, number_
    return round(rng.uniform(0.85, 1.25), 3)


# The product modules of the rules and the line of business of each
# (10 liability, 20 full, 70 partial own damage). The rules name the lines of
# the generation-7 and -8 modules (KH08, VK08, TK08; KH09, VK09, TK09, KHDL09,
# VKDL09); the lines of the other modules the rules list are placeholders in
# the same order, liability first, and those of the older modules follow the
# rules' hints (an SK module is own damage, a module with the no-claims
# protection of KH is liability).
MODULE_LINES = {
    15: {151: 10, 152: 20, 153: 70, 157: 10, 158: 20, 159: 70,
         154: 10, 155: 20, 156: 70, 162: 10, 163: 20, 164: 70,
         160: 10, 161: 20, 165: 70, 166: 10, 167: 20, 168: 70,
         128: 10, 129: 20, 130: 20, 131: 70, 148: 10, 149: 20},
    291: {68: 10, 69: 20, 70: 70, 74: 10, 75: 20, 76: 70, 79: 10, 80: 20,
          71: 10, 72: 20, 73: 70, 81: 10, 82: 20, 83: 70,
          77: 10, 78: 20, 89: 70, 90: 10, 91: 20, 92: 70,
          28: 10, 29: 20, 30: 20, 31: 70, 65: 10, 66: 20},
}

# Rows the tariff states a table holds (key tuple -> results, None for a
# placeholder result), kept by the placeholder so that every path the rules
# describe can be reached.
STATED_ROWS = {
    # The claims bounds of the adjustment tables end at 999.
    "T_Anpassungen_2014_faktor": {(2014, 0): None, (2014, 999): None},
    "range_lookup8_0082": {(2015, 0): None, (2015, 999): None},
    "range_lookup8_0254": {(p, m): (line,) for p, modules in MODULE_LINES.items()
                           for m, line in modules.items()},
}

# Rows the placeholders always hold, so that the sample contracts of
# tools/samples/tarvo8_*.txt find a consistent chain of keys (a risk-measure
# class, cover type, home-ownership key and breakdown row that the premium
# tables know) and run to a premium: key tuple -> results.
SAMPLE_ROWS = {
    "range_lookup8_0233": {(8, 112): (1,)},
    # the tariff-2004 sample's product, outside the two products of the rules
    "range_lookup8_0254": {(1, 2): (20,)},
    "range_lookup8_0374": {(1,): (1,)},
    "range_lookup8_0036": {(200, 21): (21, 1.0)},
    "FV_Wagnisstaerke_faktor": {(112, 10): (10,)},
    "T_Schutzbriefbeitrag_Faktor": {(8, 112, 10, 10): (1.0,), (8, 112, 20, 10): (1.0,), (8, 112, 70, 10): (1.0,)},
}


def with_sample_rows(table, nkeys, body):
    """The body with the stated and the sample rows of the table: a key
    already present takes the row's results; otherwise the row replaces the
    row next to where it sorts. Row count, distinct keys and order stay."""
    samples = dict(STATED_ROWS.get(table, {}))
    samples.update(SAMPLE_ROWS.get(table, {}))
    for key, results in sorted(samples.items()):
        keys = [tuple(r[:nkeys]) for r in body]
        if results is None:   # a stated key with a placeholder result
            if key in keys:
                continue
            results = body[min(bisect.bisect_left(keys, key), len(body) - 1)][nkeys:]
        if key in keys:
            body[keys.index(key)] = list(key) + list(results)
            continue
        pos = min(bisect.bisect_left(keys, key), len(body) - 1)
        while tuple(body[pos][:nkeys]) in samples:
            pos -= 1
        body[pos] = list(key) + list(results)
        body.sort(key=lambda r: tuple(r[:nkeys]))
    return body


def breakdown_cover_keys(rows):
    """The breakdown-cover table is looked up for the risk codes 3, 30, 31,
    112 and 127 in every line of business: each generation band lists every
    code and line from the smallest tariff group on, then further groups."""
    combos = [(g, w, s) for g in (2, 8) for w in (3, 30, 31, 112, 127) for s in (10, 20, 70)]
    keys = [c + (10,) for c in combos]
    for group in (50, 60, 90):
        keys += [c + (group,) for c in combos][:rows - len(keys)]
    return sorted(keys)


def range_table(table, members, rows):
    rng = random.Random(zlib.crc32(EQUAL_CONTENTS.get(table, table).encode()))
    keys = key_list(members[0])
    results = int(members[0]["c"])
    header = [k for k, _ in keys] + [f"Wert{i}" for i in range(1, results + 1)]
    body = []
    tuples = breakdown_cover_keys(rows) if table == "T_Schutzbriefbeitrag_Faktor" else spread(keys, rows, table)
    for key in tuples:
        body.append(list(key) + [result_value(rng, table, members, c, key) for c in range(1, results + 1)])
    return header, with_sample_rows(EQUAL_CONTENTS.get(table, table), len(keys), body)


# --- exact-match tables -----------------------------------------------------

def probe(records, nkeys, key):
    """The probe order of the exact lookups: index of the record met, or None."""
    lo, hi, n = 0, len(records) - 1, len(records)
    while lo <= hi:
        half = n // 2
        if half == 0:
            return lo if n and tuple(records[lo][:nkeys]) == key else None
        mid = lo + (half if n % 2 else half - 1)
        c = (key > tuple(records[mid][:nkeys])) - (key < tuple(records[mid][:nkeys]))
        if c == 0:
            return mid
        if c < 0:
            hi, n = mid - 1, (half if n % 2 else half - 1)
        else:
            lo, n = mid + 1, half
    return None


def distinct_tuples(rng, domains, count, floor=None, fixed=()):
    chosen = set(fixed)
    while len(chosen) < count:
        t = tuple(rng.choice(d) for d in domains)
        if floor is None or t > floor:
            chosen.add(t)
    return sorted(chosen)


def premium(rng):
    return round(rng.uniform(80, 3000), 2)


def with_pairs(rng, base, nkeys, pairs, seconds, identical, value_of):
    """Inserts `pairs` repeated records behind randomly chosen ones, retrying
    until the probe meets the second record of exactly `seconds` pairs."""
    for _ in range(10000):
        picks = sorted(rng.sample(range(1, len(base) - 1), pairs))
        records = []
        twins = []
        for i, rec in enumerate(base):
            records.append(rec)
            if i in picks:
                twin = list(rec) if len(twins) < identical else list(rec[:nkeys]) + value_of(rng)
                twins.append(len(records))
                records.append(twin)
        met = [probe(records, nkeys, tuple(records[j][:nkeys])) for j in twins]
        if sum(1 for j, m in zip(twins, met) if m == j) == seconds:
            return records
    raise SystemExit("tariff_gen8_tables: no placement of repeated records found")


def exact_tables(name):
    rng = random.Random(zlib.crc32(name.encode()))
    wkz61 = sorted(set([1, 998, 112, 127] + rng.sample(range(2, 998), 57)))
    ws66 = [1, 7] + list(range(10, 34)) + sorted(rng.sample(range(34, 240), 28)) + \
        [999, 24999, 49999, 74999, 99999, 124999, 149999, 174999, 199999, 224999, 249999, 9999999]
    fl9 = [0, 1, 7, 10, 13, 16, 21, 26, 31]
    keys8 = ["SPARTE", "DA", "WKZ", "TARIFGRUPPE_NUM", "REGIONALKLASSE_MOD", "WAGNISSTAeRKE",
             "WOHNEIGENTUMS_FAKTOR", "FAHRLEISTUNG"]
    if name == "VKSatzart451PKW":
        rows = []
        for t in itertools.product([20], [21, 32, 33, 34, 36, 42, 43, 44, 46], [112], [10, 60],
                                   range(1, 10), range(10, 35), [1, 2], [1, 7, 10, 13, 16, 21, 26, 31]):
            value = 422.73 if t == (20, 21, 112, 10, 1, 10, 1, 1) else round(rng.uniform(190.49, 2500), 2)
            rows.append(list(t) + [value])
            if t[1] == 21:   # every record of cover type 21 is stored twice
                rows.append(list(t) + [value])
        return keys8 + ["Basispraemie"], rows
    if name == "TKSatzart451":
        first = (70, 71, 1, 10, 0, 999, 0, 0)
        rated = (70, 71, 127, 10, 0, 9999999, 0, 0)
        doms = [[70], [71, 72], wkz61, [10, 60], list(range(0, 17)), ws66, [0, 1, 2], fl9]
        base = distinct_tuples(rng, doms, 25337 - 5, floor=first, fixed=(first, rated))
        base.append((70, 74) + base[-1][2:])
        base.sort()
        rows = []
        twins = set(rng.sample(range(1, len(base)), 4))
        for i, t in enumerate(base):
            if t == first:
                rec = list(t) + [132.92, 0]
            elif t == rated:
                rec = list(t) + [200, 1.3]
            else:
                rec = list(t) + [premium(rng), round(rng.uniform(0.1, 1.87), 2) if rng.random() < 0.002 else 0]
            rows.append(rec)
            if i in twins:
                rows.append(list(rec))
        return keys8 + ["Basispraemie", "Prozentsatz"], rows
    if name == "VKSatzart450Rest":
        first = (20, 21, 1, 10, 999)
        wkz58 = sorted(set([1, 998] + rng.sample([w for w in range(2, 998) if w != 112], 56)))
        ws67 = ws66[:-1] + [5, 9999999]
        doms = [[20], [21, 32, 33, 34, 36, 37, 42, 43, 44, 46, 47], wkz58, [10, 60], sorted(set(ws67))]
        base = distinct_tuples(rng, doms, 3542, floor=first, fixed=(first,))
        rows = [list(t) + ([2381.61, 0] if t == first else
                           [premium(rng), round(rng.uniform(0.5, 8.96), 2) if rng.random() < 0.046 else 0])
                for t in base]
        return ["SPARTE", "DA", "WKZ", "TARIFGRUPPE_NUM", "WAGNISSTAeRKE", "Basispraemie", "Prozentsatz"], rows
    if name == "KHSatzart451":
        doms = [wkz61, [10, 60], list(range(1, 10)), ws66, [0, 1, 2], fl9]
        base = [list(t) + [0, 0, premium(rng)] for t in distinct_tuples(rng, doms, 9497)]
        rows = with_pairs(rng, base, 6, 1, 1, 0, lambda r: [0, 0, premium(r)])
        return keys8[2:] + ["Wert7", "Wert8", "Basispraemie"], rows
    if name == "Satzart451_Kraeder_2006_10":
        doms = [[10, 20, 70], [0, 21, 71], [3, 4, 5], [10, 60], list(range(1, 10)), [50, 125, 250, 500, 999],
                [0, 1, 2], fl9]
        base = [list(t) + [premium(rng), 0] for t in distinct_tuples(rng, doms, 418)]
        rows = with_pairs(rng, base, 8, 1, 0, 0, lambda r: [premium(r), 0])
        return keys8 + ["Basispraemie", "Prozentsatz"], rows
    if name == "Satzart451_WKZ_Gewerbe_200710":
        doms = [[0, 21, 71], wkz61, [10, 60], ws66, list(range(1, 40)), [0, 1, 2, 3]]
        base = [list(t) + [0, premium(rng), 0] for t in distinct_tuples(rng, doms, 7921 - 27)]
        rows = with_pairs(rng, base, 6, 27, 17, 1, lambda r: [0, premium(r), 0])
        return ["DA", "WKZ", "TARIFGRUPPE_NUM", "WAGNISSTAeRKE", "AUFBAUART_GDV", "GEFAHRGUT_GDV",
                "Wert7", "Basispraemie", "Prozentsatz"], rows
    raise SystemExit(f"tariff_gen8_tables: no placeholder rule for exact table {name}")


def generate(catalogue, lookups, given_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    tables = lookups_by_table(lookups)
    for entry in catalogue:
        name, rows = entry["table"], int(entry["rows"])
        target = os.path.join(out_dir, name + ".csv")
        if entry["values"] == "given":
            shutil.copyfile(os.path.join(given_dir, name + ".csv"), target)
            continue
        if entry["kind"] == "exact":
            header, body = exact_tables(name)
        else:
            header, body = range_table(name, tables[name], rows)
        if len(body) != rows or len(header) != int(entry["cols"]):
            raise SystemExit(f"tariff_gen8_tables: {name}: generated {len(body)} x {len(header)}, "
                             f"catalogue says {rows} x {entry['cols']}")
        write_csv(target, header, body)
    with open(os.path.join(out_dir, "PLACEHOLDER"), "w", encoding="ascii") as f:
        f.write("Generated placeholder tariff tables: not the insurer's values.\n")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--lookups", required=True)
    p.add_argument("--write-catalogue")
    p.add_argument("--catalogue")
    p.add_argument("--given-dir")
    p.add_argument("--out-dir")
    a = p.parse_args()
    lookups = read_tsv(a.lookups)
    if a.write_catalogue:
        write_catalogue(lookups, a.write_catalogue)
        return
    if not (a.catalogue and a.given_dir and a.out_dir):
        sys.exit("tariff_gen8_tables: --catalogue, --given-dir and --out-dir are required")
    generate(read_tsv(a.catalogue), lookups, a.given_dir, a.out_dir)


if __name__ == "__main__":
    main()
