#!/usr/bin/env python3
"""Writes stand-in CSV files for the fleet base-premium tables.

The insurer delivers the real base premiums; until they are supplied through
TARVO_TARIFF_DATA_DIR, the build fills every table of placeholder_tables.tsv
in its exact shape (rows, key columns, key domains, ascending key order) with
deterministic stand-in premiums, and marks the set with a PLACEHOLDER file.
The first positive row named in the declaration is reproduced exactly.

usage: tariff_fleet_placeholders.py --catalogue tables.tsv --given-dir data
         --out-dir <dir> --shapes placeholder_tables.tsv --accessors accessors.tsv
The given tables are copied beside the placeholders, so <dir> holds the set.
"""
import argparse
import os
import shutil
import sys

# Round numbers a band bound is drawn from (the declared first and last
# bounds and the bounds of the first positive row are always included).
NICE_BOUNDS = [1, 2, 3, 5, 7, 10, 13, 15, 20, 25, 30, 35, 40, 44, 50, 55, 60, 68, 70, 75,
               80, 86, 90, 99, 100, 110, 120, 130, 140, 150, 175, 200, 250, 300, 400,
               500, 600, 700, 800, 900, 999, 1000, 1500, 2000, 2500, 3000, 4000, 5000,
               7500, 9999, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 50000,
               75000, 100000, 150000, 250000, 500000, 999999]


def fail(text):
    sys.stderr.write("tariff_fleet_placeholders: " + text + "\n")
    sys.exit(1)


def ladder(count, first, last, required):
    chosen = {first, last} | set(required)
    pool = [b for b in NICE_BOUNDS if first < b < last and b not in chosen]
    need = count - len(chosen)
    if need < 0 or need > len(pool):
        fail(f"cannot build {count} bounds from {first} to {last}")
    # spread the picks evenly over the pool
    for i in range(need):
        chosen.add(pool[(i * len(pool)) // need] if need else None)
    if len(chosen) != count:  # an even spread can collide on small pools
        for b in pool:
            if len(chosen) == count:
                break
            chosen.add(b)
    return sorted(chosen)


class Lcg:
    """Small fixed-seed generator so that every build writes the same data."""

    def __init__(self, seed):
        self.state = seed

    def unit(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.state >> 11) / float(1 << 53)


def number_text(x):
    text = repr(float(x))
    return text[:-2] if text.endswith(".0") else text


def read_rows(path):
    with open(path) as f:
        lines = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    header = lines[0].split("\t")
    return [dict(zip(header, l.split("\t"))) for l in lines[1:]]


def build_table(spec, serial):
    rows = int(spec["rows"])
    cols = int(spec["cols"])
    first_keys = [float(x) for x in spec["first_positive_keys"].split(",")]
    first_results = [float(x) for x in spec["first_positive_results"].split(",")]
    key_count = len(first_keys)
    result_count = cols - key_count
    if len(first_results) != result_count:
        fail(f"{spec['tables']}: first row does not match the column count")
    domains = []
    for i, text in enumerate(spec["key_domains"].split("|")):
        if text.startswith("bounds "):
            count, first, last = (int(x) for x in text[len("bounds "):].split(":"))
            domains.append([float(b) for b in ladder(count, first, last, [int(first_keys[i])])])
        else:
            domains.append(sorted(float(x) for x in text.split()))
    if len(domains) != key_count:
        fail(f"{spec['tables']}: {len(domains)} key domains for {key_count} keys")

    # All key tuples in ascending order, then an even selection of `rows` of them.
    tuples = [()]
    for d in domains:
        tuples = [t + (v,) for t in tuples for v in d]
    if rows > len(tuples):
        fail(f"{spec['tables']}: {rows} rows exceed the {len(tuples)} key tuples")
    picked = [tuples[(i * len(tuples)) // rows] for i in range(rows)]
    target = tuple(first_keys)
    if target not in picked:
        # replace the nearest pick, which keeps the order
        index = min(range(rows), key=lambda i: abs(tuples.index(picked[i]) - tuples.index(target)))
        picked[index] = target
        picked.sort()
    if "basisbeitrag_36" in spec["tables"].split("+"):
        # this table is known to carry one repeated key tuple
        middle = rows // 2
        picked[middle + 1] = picked[middle]

    rng = Lcg(0x5EED0000 + serial)
    out = []
    first_index = picked.index(target)
    for i, key in enumerate(picked):
        if i < first_index:
            results = [0.0] * result_count
        elif i == first_index:
            results = first_results
        elif i > 0 and key == picked[i - 1]:
            results = out[-1][key_count:]
        else:
            base = first_results[0] * (0.6 + 1.2 * rng.unit())
            results = [round(base, 2)]
            for _ in range(1, result_count):
                results.append(round(base * (0.95 + 0.1 * rng.unit()), 2))
        out.append(list(key) + results)
    return out


def main():
    parser = argparse.ArgumentParser(description="fleet tariff tables: given ones copied, placeholders generated")
    parser.add_argument("--catalogue", required=True, help="tables.tsv")
    parser.add_argument("--given-dir", required=True, help="directory of the given tables' CSV files")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--shapes", required=True, help="placeholder_tables.tsv")
    parser.add_argument("--accessors", required=True, help="accessors.tsv")
    args = parser.parse_args()

    catalogue = {row["table"]: row for row in read_rows(args.catalogue)}
    headers = {}
    for acc in read_rows(args.accessors):
        if acc["accessor"] == acc["table"]:
            headers[acc["table"]] = [k.rstrip("<>=") for k in acc["keys"].split(",")]
    os.makedirs(args.out_dir, exist_ok=True)
    written = set()
    for name, row in catalogue.items():
        if row["source"] == "given":
            shutil.copyfile(os.path.join(args.given_dir, name + ".csv"),
                            os.path.join(args.out_dir, name + ".csv"))
            written.add(name)
    placeholders = []
    for serial, spec in enumerate(read_rows(args.shapes)):
        table = build_table(spec, serial)
        for name in spec["tables"].split("+"):
            if catalogue.get(name, {}).get("source") != "placeholder" or name not in headers:
                fail(f"{name}: not a placeholder table of the catalogue")
            result_count = int(spec["cols"]) - len(headers[name])
            header = headers[name] + (["RESULT"] if result_count == 1 else
                                      [f"RESULT_{i + 1}" for i in range(result_count)])
            with open(os.path.join(args.out_dir, name + ".csv"), "w") as f:
                f.write(",".join(header) + "\n")
                for row in table:
                    f.write(",".join(number_text(x) for x in row) + "\n")
            placeholders.append(name)
            written.add(name)
    missing = sorted(set(catalogue) - written)
    if missing:
        fail("no data for " + ", ".join(missing))
    with open(os.path.join(args.out_dir, "PLACEHOLDER"), "w") as f:
        f.write("Stand-in base premiums, not the insurer's tariff:\n")
        f.write("\n".join(sorted(placeholders)) + "\n")


if __name__ == "__main__":
    main()
