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


# The covers most contracts carry (liability, full and partial own damage):
# every risk code's block lists them where its table has them.
MAIN_COVERS = (14.0, 34.0, 72.0)


def even_pick(values, count, required=None, prefer=()):
    """`count` values spread over `values`, first and last included, or the
    preferred values first."""
    if count >= len(values):
        return list(values)
    preferred = [v for v in prefer if v in values]
    if preferred:
        rest = [v for v in values if v not in preferred]
        chosen = preferred[:count] + [rest[round(i * (len(rest) - 1) / max(1, count - len(preferred) - 1))]
                                      for i in range(max(0, count - len(preferred)))]
        chosen = sorted(set(chosen))
        for v in values:   # fill up where the spread picked a value twice
            if len(chosen) >= count:
                break
            if v not in chosen:
                chosen = sorted(chosen + [v])
        if required is not None and required not in chosen:
            chosen[-1] = required
        return sorted(set(chosen))
    if count == 1:
        chosen = [values[0]]
    else:
        chosen = [values[round(i * (len(values) - 1) / (count - 1))] for i in range(count)]
    if required is not None and required not in chosen:
        nearest = min(range(count), key=lambda i: abs(values.index(chosen[i]) - values.index(required)))
        chosen[nearest] = required
    return sorted(set(chosen))


def code_block(code, domains, quota, required, covers):
    """The rows of one risk code: about `quota` key tuples."""
    counts = [1] * len(domains)

    def size():
        n = 1
        for c in counts:
            n *= c
        return n

    # widen the dimension with the most values left until the block holds the quota
    while size() < quota:
        grow = max(range(len(domains)), key=lambda d: len(domains[d]) - counts[d])
        if counts[grow] >= len(domains[grow]):
            break
        counts[grow] += 1
    picks = [even_pick(d, counts[i], required[i] if required else None,
                       MAIN_COVERS if covers[i] else ())
             for i, d in enumerate(domains)]
    block = [(code,)]
    for p in picks:
        block = [t + (v,) for t in block for v in p]
    block.sort()
    if len(block) > quota:
        # keep the quota, and the required tuple among it
        keep = block[:quota]
        if required is not None and (code,) + tuple(required) not in keep:
            keep[-1] = (code,) + tuple(required)
            keep.sort()
        block = keep
    return block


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
    covers = []   # whether a key column holds cover codes (a listed domain after the risk code)
    for i, text in enumerate(spec["key_domains"].split("|")):
        covers.append(i > 0 and not text.startswith("bounds "))
        if text.startswith("bounds "):
            count, first, last = (int(x) for x in text[len("bounds "):].split(":"))
            domains.append([float(b) for b in ladder(count, first, last, [int(first_keys[i])])])
        else:
            domains.append(sorted(float(x) for x in text.split()))
    if len(domains) != key_count:
        fail(f"{spec['tables']}: {len(domains)} key domains for {key_count} keys")

    # Each risk code (the first key) gets a block of rows: for every further
    # key an even pick of its domain (band ladders keep their first and last
    # bound), all combinations of the picks, so that a search with a listed
    # cover and a key inside the ladder finds a row.
    target = tuple(first_keys)
    codes = domains[0]
    rest = domains[1:]
    full_block = 1
    for d in rest:
        full_block *= len(d)
    if rows > len(codes) * full_block:
        fail(f"{spec['tables']}: {rows} rows exceed the {len(codes) * full_block} key tuples")
    quota = [rows // len(codes) + (1 if i < rows % len(codes) else 0) for i in range(len(codes))]
    picked = []
    for i, code in enumerate(codes):
        required = target[1:] if code == target[0] else None
        picked += code_block(code, rest, quota[i], required, covers[1:])
    if len(picked) != rows or target not in picked:
        fail(f"{spec['tables']}: could not place {rows} rows")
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
