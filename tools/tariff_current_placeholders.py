#!/usr/bin/env python3
"""Writes the current tariff's placeholder table set: every table of the
catalogue as one CSV in its exact shape and sort order.

  tariff_current_placeholders.py --catalogue <tables.tsv> --given-dir <dir> --out-dir <dir>

- <given-dir>/<table>.csv: a table known in full; copied unchanged.
- <given-dir>/partial/<table>.csv: rows a table must hold (an empty result
  cell gets a placeholder value); the generator adds rows with new key
  tuples around them, and rows with equal key tuples keep their stored order.
- Every other table is generated: key values from the domains of its key
  variables (risk codes, covers, tariff versions, generations, years,
  postcodes, bounds ending in the open bound 9999999), results plausible for
  the variable the lookup feeds.
The output is deterministic (fixed seed per table) and carries a PLACEHOLDER
marker file: premiums computed from it are not the tariff's premiums.
"""

import argparse
import csv
import hashlib
import math
import os
import random
import shutil
import sys

OPEN_BOUND = 9999999
TARIFS = [201010, 201110, 201210, 201310, 201510, 201605, 201610, 201703, 201710, 201805, 201810, 201910, 202010]
RISK_CODES = [3, 12, 14, 16, 18, 22, 24, 26, 28, 30, 31, 62, 72, 112, 115, 116, 117, 127, 140, 150, 163, 172, 251,
              261, 272, 351, 359, 361, 372, 382, 401, 411, 450, 451, 452, 453, 462, 532, 541, 572, 581, 582, 591, 621,
              702, 703, 705, 715, 716, 719, 781, 782, 783, 784, 811, 812, 813, 814, 815, 816, 817, 818, 819, 821,
              822, 824]
TYPE_CLASSES = list(range(10, 35))          # type classes; the band tables end with the open bound
MILEAGE_BOUNDS = [6000, 9000, 12000, 15000, 20000, 25000, 30000, 35000, 40000, 50000, OPEN_BOUND]

# Key domains by model variable. A variable not listed counts 0, 1, 2 ...
DOMAINS = {
    "WKZ": RISK_CODES, "WKZ_NORK": RISK_CODES, "SPARTE": [10, 20, 70], "TARIF": TARIFS,
    "TARIFGENERATION": list(range(1, 31)), "TARIFGENERATION_NORK": list(range(1, 31)),
    "KALENDERJAHR": list(range(2010, 2022)), "SF_KLASSE": list(range(-2, 51)), "SFKLASSE_VJ": list(range(-2, 51)),
    "ALTER_VN": list(range(17, 100)), "ALTER_AELTESTER": list(range(17, 100)),
    "ALTER_JUeNGSTER_FAHRER": list(range(16, 100)), "ALTER_JUeNGSTER_M": list(range(16, 100)),
    "ALTER_JUeNGSTE_W": list(range(16, 100)), "KFZ_ALTER": list(range(0, 60)),
    "FAHRLEISTUNG_NORK": MILEAGE_BOUNDS, "FAHRLEISTUNG": MILEAGE_BOUNDS,
    "WAGNISSTAeRKE_NORK": TYPE_CLASSES + [OPEN_BOUND], "WAGNISSTAeRKE": TYPE_CLASSES + [OPEN_BOUND],
    "TYPKLASSE": TYPE_CLASSES, "REGIONALKLASSE": list(range(1, 13)),
    "NEUWERT": [10000 * i for i in range(1, 15)] + [OPEN_BOUND],
    "HUBRAUM": [50, 125, 250, 500, 750, 1000, 1400, 1800, 2200, 2600, 3000, 4000, OPEN_BOUND],
    "BASISBEITRAG_VJ": [100 * i for i in range(1, 40)] + [99999999],
    "BASISANPASSUNGSBEITRAG_VJ": [100 * i for i in range(1, 40)] + [OPEN_BOUND],
    "ZAHLWEISE_NORK": [47, 48, 49, 50, 51, 74, 94, 96, 239, 259], "ZAHLWEISE": [0, 1, 2, 4, 12],
    "INKASSOART": list(range(1, 10)), "PRODUKT": [15, 291], "PRODUKTBAUSTEIN": list(range(100, 300)),
    "SELBSTBETEILIGUNG": list(range(10, 700)), "SSB_SLG": list(range(10, 100)) + [555],
    "AUFBAUART_NORK": list(range(1, 1400)), "BETRIEBSART": list(range(1, 1000)),
    "PLZ_HALTER": None,  # postcodes, below
    "SF_KLASSEN_KEY": list(range(700, 1000)),
    "KWS_EINGABE": list(range(1, 16)), "FAKTOR_KUNDENWERTSTUFE": [0.8 + 0.02 * i for i in range(20)],
    "MITGLIEDSART": [61, 62, 63, 64], "WKZ_GRUPPE": list(range(1, 8)), "BAP": list(range(0, 10)),
    "WOHNEIGENTUMSART": list(range(0, 6)), "GEFAHRGUT_NORK": list(range(0, 6)), "GARAGE": list(range(0, 4)),
    "VN_HALTER": list(range(0, 8)), "ZWEITWAGEN": [0, 1],
}

# Postcodes: 8246 distinct five-digit codes, the longest identity table. Tables
# of fewer rows take the first codes of this list, so the lists nest.
def postcodes():
    rng = random.Random("postcodes")
    codes = sorted(rng.sample(range(1067, 99999), 8246))
    return codes


def seed(name):
    return int.from_bytes(hashlib.sha256(name.encode()).digest()[:8], "little")


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return list(csv.DictReader((l for l in f if not l.startswith("#")), delimiter="\t"))


def fmt(value):
    """Shortest text that reads back as the same double."""
    if float(value).is_integer() and abs(value) < 1e15:
        return str(int(value))
    text = repr(float(value))
    return text


def domain(var, needed, rng):
    values = DOMAINS.get(var)
    if var == "PLZ_HALTER":
        values = POSTCODES
    if values is None:
        values = list(range(0, max(needed, 10)))
    values = sorted(set(values))
    if len(values) < needed:
        # Extend upwards, keeping the open bound on top.
        top = [v for v in values if v >= OPEN_BOUND]
        body = [v for v in values if v < OPEN_BOUND]
        step = (body[-1] - body[0]) / max(len(body) - 1, 1) if len(body) > 1 else 1
        step = max(1, round(step))
        nxt = body[-1] if body else 0
        while len(body) + len(top) < needed:
            nxt += step
            body.append(nxt)
        values = body + top
    return values


def result_value(feeds, key_row, rng):
    """A plausible result for a lookup feeding `feeds`."""
    if feeds in ("FAHRLEISTUNG", "PLZ_HALTER", "BETRIEBSART", "") or feeds == "WAGNISSTAeRKE":
        return key_row[-1]  # classes and lists return their own (last) key
    if feeds == "SPARTE":
        return rng.choice([10, 20, 70])
    if feeds == "DECKUNG_KASKO":
        return rng.choice([301, 302])
    if feeds == "KASKO_BUENDEL":
        return rng.choice([300, 301, 302])
    if feeds == "GEFAHRGUT_NORK":
        return rng.choice([2, 3, 4])
    if feeds in ("WKZ", "VERMIET_WKZ"):
        return rng.choice(RISK_CODES)
    if feeds in ("WKZ_GDV_AG", "AUFBAUART_GDV"):
        return rng.randrange(1, 100)
    if feeds == "SF_KLASSEN_KEY":
        return rng.randrange(700, 1000)
    if feeds == "WKZ_GRUPPE":
        return rng.randrange(1, 8)
    if feeds == "MERKMAL_KALKULATION":
        return rng.randrange(1, 4)
    if feeds in ("BEITRAGSSATZ", "BEITRAGSSATZ_VJ"):
        return rng.randrange(20, 250)
    if feeds == "ZUSATZBEITRAG_MEHRWERT":
        return round(rng.uniform(0, 150), 2)
    if feeds == "FAKTOR_MEHRWERT":
        return round(rng.uniform(80, 110), 3)
    if feeds == "DKO_ANPASSUNGSKONDITION_AUSGABE":
        return rng.randrange(1, 30)
    if feeds == "ZAHLWEISE_UNTERJAEHRIG":
        return rng.choice([1, 0.5, 0.25, 0.08333])
    if feeds in ("FAKTOR_VOR_KAPPUNG",):
        return round(rng.uniform(0.9, 1.2), 4)
    return round(rng.uniform(0.7, 1.5), 3)


# Values a leading key column always takes when it can, so that the common
# cases (a passenger car, every cover) find rows in the placeholder set.
PREFERRED = {"WKZ": [112], "WKZ_NORK": [112], "SPARTE": [10, 20, 70]}


def pick(values, count, preferred, rng):
    first = [v for v in preferred if v in values][:count]
    rest = [v for v in values if v not in first]
    return sorted(first + rng.sample(rest, count - len(first)))


def generate_keys(rows, key_vars, must, rng):
    """`rows` key tuples, none of them in `must`, for a table keyed by key_vars."""
    k = len(key_vars)
    if rows <= 0:
        return []
    must_set = set(must)
    if k == 1 and key_vars[0] == "PLZ_HALTER":
        # Postcode tables take the first codes of one list, so shorter ones nest in longer ones.
        return [(c,) for c in POSTCODES if (c,) not in must_set][:rows]
    total = rows + len(must)
    last = domain(key_vars[-1], 1, rng)
    leads = [domain(v, 1, rng) for v in key_vars[:-1]]
    sizes = [1] * (k - 1)
    # Grow the leading columns until the last column's domain can fill each prefix.
    while math.ceil(total / max(1, math.prod(sizes))) > len(last):
        growable = [i for i in range(k - 1) if sizes[i] < len(leads[i])]
        if not growable:
            break
        i = min(growable, key=lambda i: sizes[i])
        sizes[i] += 1
    sizes = [min(len(d), s + rng.randint(0, 1)) for d, s in zip(leads, sizes)]
    prefix_count = math.prod(sizes) if sizes else 1
    per_prefix = math.ceil(total / prefix_count) + 1
    last = domain(key_vars[-1], per_prefix, rng)
    chosen_leads = [pick(d, s, PREFERRED.get(v, []), rng) for v, d, s in zip(key_vars[:-1], leads, sizes)]
    prefixes = [()]
    for values in chosen_leads:
        prefixes = [p + (v,) for p in prefixes for v in values]
    car = [i for i, v in enumerate(key_vars[:-1]) if v in ("WKZ", "WKZ_NORK")]
    pool = []
    for p in prefixes:
        count = min(len(last), per_prefix)
        if any(p[i] == 112 for i in car) and len(last) <= rows:
            count = len(last)  # a passenger car finds every class
        chosen = pick(last, count, PREFERRED.get(key_vars[-1], []), rng)
        if OPEN_BOUND in last and OPEN_BOUND not in chosen:
            chosen[-1] = OPEN_BOUND  # a band table ends with its open bound
        pool.extend(p + (v,) for v in chosen)
    pool = [t for t in dict.fromkeys(pool) if t not in must_set]
    if len(pool) < rows:
        raise SystemExit(f"cannot place {rows} key tuples over {key_vars}")
    # Rows of a passenger car (risk code 112) stay whole where the table has room.
    kept = [j for j, t in enumerate(pool) if any(t[i] == 112 for i in car)][:rows]
    others = [j for j in range(len(pool)) if j not in set(kept)]
    picked = sorted(kept + rng.sample(others, rows - len(kept)))
    return [pool[i] for i in picked]


def generate(table, lookup, given_rows, fill, rng):
    """Rows of one table: the given rows (blank cells filled, repeated key
    tuples filled alike and kept in their order) merged by key with new rows.
    fill(keys, column) yields a placeholder result for one cell."""
    keys = int(table["keys"])
    results = int(table["results"])
    rows = int(table["rows"])
    key_vars = [k.split(" ")[0] for k in lookup["keys"].split(",")] if lookup.get("keys") else []
    must = [tuple(r[:keys]) for r in given_rows]
    new_keys = generate_keys(rows - len(given_rows), key_vars, must, rng) if rows > len(given_rows) else []
    out = []
    filled = {}
    for row in given_rows:
        kt = tuple(row[:keys])
        if any(v is None for v in kt):
            raise SystemExit(f"{table['table']}: a given row lacks a key")
        values = filled.setdefault(kt, [fill(kt, keys + i) for i in range(results)])
        out.append(list(kt) + [v if v is not None else values[i] for i, v in enumerate(row[keys:])])
    for kt in new_keys:
        out.append(list(kt) + [fill(kt, keys + i) for i in range(results)])
    out.sort(key=lambda r: r[:keys])  # stable: repeated given tuples keep their order
    return out


def read_csv(path):
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        rows = [[float(c) if c.strip() else None for c in r] for r in reader if r]
    return header, rows


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--catalogue", required=True)
    p.add_argument("--given-dir", required=True)
    p.add_argument("--out-dir", required=True)
    a = p.parse_args(argv)

    cat_dir = os.path.dirname(os.path.abspath(a.catalogue))
    tables = read_tsv(a.catalogue)
    range_lookups = {l["lookup"]: l for l in read_tsv(os.path.join(cat_dir, "range_lookups.tsv"))}
    exact_lookups = read_tsv(os.path.join(cat_dir, "exact_lookups.tsv"))
    os.makedirs(a.out_dir, exist_ok=True)

    # The tariff versions mostly repeat a table unchanged: a placeholder table
    # repeats the first one of its kind (same variable fed, keys, operators,
    # shape, default and cover), so the versions agree where nothing says
    # they differ.
    first_of_kind = {}

    def kind_of(table):
        if table["kind"] != "range" or "," in table["readers"]:
            return None
        l = range_lookups[table["readers"]]
        cover = l["callers"].split(" ")[-1] if l["callers"].split(" ")[-1] in ("KH", "VK", "TK", "VK/TK", "KH/VK") else ""
        return (l["feeds"], l["keys"], table["rows"], table["cols"], l["on_miss"], cover)

    for table in tables:
        name = table["table"]
        given = os.path.join(a.given_dir, name + ".csv")
        out_path = os.path.join(a.out_dir, name + ".csv")
        kind = kind_of(table)
        if os.path.isfile(given):
            shutil.copyfile(given, out_path)
            first_of_kind.setdefault(kind, out_path)
            continue
        if kind is not None and kind in first_of_kind and \
                not os.path.isfile(os.path.join(a.given_dir, "partial", name + ".csv")):
            shutil.copyfile(first_of_kind[kind], out_path)
            continue
        rng = random.Random(seed(name))
        if table["kind"] == "range":
            lookup = range_lookups[table["readers"].split(",")[0]]
            header = [k.split(" ")[0] for k in lookup["keys"].split(",")]
        else:
            first = next(l for l in exact_lookups if l["table"] == name)
            lookup = dict(keys=",".join(k + " EQ" for k in first["keys"].split(",")))
            header = first["keys"].split(",")
        if table["kind"] == "range":
            header += [f"result_{i + 1}" for i in range(int(table["results"]))]
        else:
            named = {int(l["column"]): l["column_name"] for l in exact_lookups if l["table"] == name}
            header += [named.get(c, f"column_{c}") for c in range(int(table["keys"]), int(table["cols"]))]
        partial = os.path.join(a.given_dir, "partial", name + ".csv")
        given_rows = read_csv(partial)[1] if os.path.isfile(partial) else []
        if table["kind"] == "range":
            feeds = lookup["feeds"]
            fill = lambda kt, column: result_value(feeds, kt, rng)
        else:
            fill = lambda kt, column: exact_value(name, int(table["keys"]), column, rng)
        rows = generate(table, lookup, given_rows, fill, rng)
        with open(out_path, "w") as f:
            f.write(",".join(header) + "\n")
            for r in rows:
                f.write(",".join(fmt(v) for v in r) + "\n")
        if kind is not None and not given_rows:
            first_of_kind.setdefault(kind, out_path)
    with open(os.path.join(a.out_dir, "PLACEHOLDER"), "w") as f:
        f.write("Generated placeholder tariff tables: premiums computed from them are NOT the tariff's premiums.\n")
    return 0


def exact_value(name, keys, column, rng):
    """Plausible values for the exact tables: base premiums, summands, factors."""
    if name.startswith("T_Fak_Feinregio") or name.startswith("T_PKW_Typklasse"):
        return round(rng.uniform(0.75, 1.35), 4)
    if column == keys:
        return round(rng.uniform(150, 900), 2)     # Grundbeitrag
    if column == keys + 1 and keys == 2:
        return round(rng.uniform(0, 60), 2)        # Summand
    return round(rng.uniform(0.8, 1.3), 4)         # Faktor


POSTCODES = postcodes()

if __name__ == "__main__":
    sys.exit(main())
