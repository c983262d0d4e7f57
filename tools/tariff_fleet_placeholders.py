#!/usr/bin/env python3
"""Writes stand-in CSV files for the fleet base-premium tables.

The insurer delivers the real base premiums; until they are supplied through
TARVO_TARIFF_DATA_DIR, the build fills every table of placeholder_tables.tsv
in its exact shape (rows, key columns, ascending key order) with
deterministic stand-in premiums, and marks the set with a PLACEHOLDER file.
Every risk code, cover code and band bound the declaration lists is in the
table, and each risk code with each main cover (14, 34, 72) of the table
finds a row for every key inside the bands. The first positive row named in
the declaration is reproduced exactly.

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


def product(values):
    n = 1
    for v in values:
        n *= v
    return n


def place_keys(spec, rows, domains, ladders, target):
    """`rows` distinct key tuples that hold every code and every band bound the
    table declares, and the first positive row, such that a search with any
    risk code of the table, a main cover of the table and any value inside
    the band ladders finds a row. The tuples form a tree in key order (the
    first key is the risk code): below every prefix, a cover column lists at
    least the table's main covers and a band column at least the bound that
    covers the whole range (the first of a lower-bound ladder, the last of an
    upper-bound one). The bounds and covers still missing are added where
    they cost fewest rows, then the tree grows evenly over the risk codes."""
    count = len(domains)
    cover_dims = [d for d in range(1, count) if d not in ladders]
    mains = {d: [v for v in domains[d] if v in MAIN_COVERS] or [domains[d][0]] for d in cover_dims}
    base = {d: [ladders[d]] if d in ladders else mains[d] for d in range(1, count)}

    def minimal(d):   # the smallest subtree below a node of depth d
        if d == count:
            return {}
        return {v: minimal(d + 1) for v in base[d]}

    tree = {c: minimal(1) for c in domains[0]}

    def leaves(node, d):
        return 1 if d == count else sum(leaves(child, d + 1) for child in node.values())

    def cost(d):      # leaves a new value at depth d brings
        return product(len(base[e]) for e in range(d + 1, count))

    def nodes(d):     # (path, children) of every node whose children lie at depth d
        level = [((), tree)]
        for _ in range(d):
            level = [(path + (v,), child) for path, node in level for v, child in sorted(node.items())]
        return level

    def add(children, d, v):
        if v not in children:
            children[v] = minimal(d + 1)

    node = tree   # the first positive row
    for d, v in enumerate(target):
        add(node, d, v)
        node = node[v]
    total = leaves(tree, 0)
    for d in range(1, count):   # every declared value somewhere
        for v in domains[d]:
            if any(v in children for _, children in nodes(d)):
                continue
            path, children = min(nodes(d), key=lambda n: (leaves(tree[n[0][0]], 1), n[0]))
            add(children, d, v)
            total += cost(d)
    if total > rows:
        fail(f"{spec['tables']}: the declared codes and bounds need {total} rows, the table has {rows}")
    size = {c: leaves(tree[c], 1) for c in domains[0]}
    while total < rows:   # grow the risk codes with the fewest rows first
        grown = False
        for code in sorted(domains[0], key=lambda c: (size[c], c)):
            options = []
            for d in range(1, count):
                if cost(d) > rows - total:
                    continue
                level = [((code,), tree[code])]
                for _ in range(d - 1):
                    level = [(path + (v,), child) for path, node in level for v, child in sorted(node.items())]
                options += [(cost(d), path, v, d, children) for path, children in level
                            for v in domains[d] if v not in children]
            if options:
                c, _, v, d, children = min(options, key=lambda o: o[:4])
                add(children, d, v)
                total += c
                size[code] += c
                grown = True
                break
        if not grown:
            fail(f"{spec['tables']}: could not place {rows} rows ({total})")

    keys = []

    def walk(node, prefix, d):
        if d == count:
            keys.append(prefix)
            return
        for v in sorted(node):
            walk(node[v], prefix + (v,), d + 1)

    walk(tree, (), 0)
    return keys


def build_table(spec, serial, operators):
    rows = int(spec["rows"])
    cols = int(spec["cols"])
    first_keys = [float(x) for x in spec["first_positive_keys"].split(",")]
    first_results = [float(x) for x in spec["first_positive_results"].split(",")]
    key_count = len(first_keys)
    result_count = cols - key_count
    if len(first_results) != result_count:
        fail(f"{spec['tables']}: first row does not match the column count")
    domains = []
    ladders = {}   # band column -> the bound that covers the whole range
    for i, text in enumerate(spec["key_domains"].split("|")):
        if text.startswith("bounds "):
            count, first, last = (int(x) for x in text[len("bounds "):].split(":"))
            domains.append([float(b) for b in ladder(count, first, last, [int(first_keys[i])])])
            # upper bounds (searched at or above, above) close with the last
            ladders[i] = domains[-1][-1] if operators[i] in (">=", ">") else domains[-1][0]
        else:
            domains.append(sorted(float(x) for x in text.split()))
    if len(domains) != key_count:
        fail(f"{spec['tables']}: {len(domains)} key domains for {key_count} keys")
    target = tuple(first_keys)
    picked = place_keys(spec, rows, domains, ladders, target)
    if "basisbeitrag_36" in spec["tables"].split("+"):
        # this table is known to carry one repeated key tuple: a row beside
        # the main covers stands twice in place of its successor, where that
        # successor's codes and bounds are all held by other rows too
        def held(values, without):
            return all(any(t[d] == values[d] for j, t in enumerate(picked) if j != without)
                       for d in range(key_count))
        i = next(i for i in range(rows // 2, rows - 1)
                 if picked[i + 1][-1] not in MAIN_COVERS and picked[i + 1] != target
                 and held(picked[i + 1], i + 1))
        picked[i + 1] = picked[i]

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
    operators = {}
    for acc in read_rows(args.accessors):
        if acc["accessor"] == acc["table"]:
            keys = acc["keys"].split(",")
            headers[acc["table"]] = [k.rstrip("<>=") for k in keys]
            operators[acc["table"]] = [k[len(k.rstrip("<>=")):] for k in keys]
    os.makedirs(args.out_dir, exist_ok=True)
    written = set()
    for name, row in catalogue.items():
        if row["source"] == "given":
            shutil.copyfile(os.path.join(args.given_dir, name + ".csv"),
                            os.path.join(args.out_dir, name + ".csv"))
            written.add(name)
    placeholders = []
    for serial, spec in enumerate(read_rows(args.shapes)):
        table = build_table(spec, serial, operators[spec["tables"].split("+")[0]])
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
