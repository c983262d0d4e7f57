#!/usr/bin/env python3
"""The stand-in base-premium tables: the generator writes the same files on
every run, each placeholder table in its catalogue shape with the declared
first positive row, the declared risk codes, cover codes and band bounds,
and a row for every risk code and main cover at every key inside the bands;
the set is marked with a PLACEHOLDER file."""
import csv
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FLEET = os.path.join(ROOT, "tariff_fleet")


def generate(out):
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "tariff_fleet_placeholders.py"),
                    "--catalogue", os.path.join(FLEET, "tables.tsv"),
                    "--given-dir", os.path.join(FLEET, "data"), "--out-dir", out,
                    "--shapes", os.path.join(FLEET, "placeholder_tables.tsv"),
                    "--accessors", os.path.join(FLEET, "accessors.tsv")], check=True)


def rows_of(path):
    with open(path) as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t"))


MAIN_COVERS = {14.0, 34.0, 72.0}


def search(rows, keys, ops):
    """The row index the kernels' range search selects, or None."""
    lo, hi = 0, len(rows)
    for i, (k, op) in enumerate(zip(keys, ops)):
        def run_end(start):
            j = start + 1
            while j < hi and rows[j][i] == rows[start][i]:
                j += 1
            return j
        if op in ("=", ">=", ">"):
            skip = {"=": lambda v: v < k, ">=": lambda v: v < k, ">": lambda v: v <= k}[op]
            while lo < hi and skip(rows[lo][i]):
                lo += 1
            if lo >= hi or (op == "=" and rows[lo][i] != k):
                return None
            hi = run_end(lo)
        else:
            stops = (lambda v: v >= k) if op == "<" else (lambda v: v > k)
            if lo >= hi or stops(rows[lo][i]):
                return None
            start, j = lo, run_end(lo)
            while j < hi and not stops(rows[j][i]):
                start, j = j, run_end(j)
            lo, hi = start, j
    return lo


def check_declared(name, rows, spec, ops):
    """Codes and bands as declared; every risk code with every main cover of
    the table finds a row at the bounds of every band and between them."""
    domains = spec["key_domains"].split("|")
    failures = []
    probes = []
    for i, text in enumerate(domains):
        column = sorted({r[i] for r in rows})
        if text.startswith("bounds "):
            count, first, last = (float(x) for x in text[len("bounds "):].split(":"))
            if len(column) != count or column[0] != first or column[-1] != last:
                failures.append(f"{name}: column {i}: {len(column)} bounds from {column[0]} to {column[-1]}, "
                                f"declared {count:g} from {first:g} to {last:g}")
            probes.append(sorted(set(column) | {(a + b) / 2 for a, b in zip(column, column[1:])}))
        else:
            declared = sorted(float(x) for x in text.split())
            if column != declared:
                failures.append(f"{name}: column {i}: codes {column}, declared {declared}")
            if i > 0:
                probes.append([c for c in declared if c in MAIN_COVERS] or declared[:1])
            else:
                probes.append(declared)
    tuples = [()]
    for p in probes:
        tuples = [t + (v,) for t in tuples for v in p]
    for t in tuples:
        if search(rows, t, ops) is None:
            failures.append(f"{name}: no row for {t}")
            break
    return failures


def main():
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        generate(a)
        generate(b)
        names = sorted(os.listdir(a))
        match, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
        assert not mismatch and not errors, f"not deterministic: {mismatch} {errors}"
        assert "PLACEHOLDER" in names
        catalogue = {r["table"]: r for r in rows_of(os.path.join(FLEET, "tables.tsv"))}
        operators = {a["table"]: [k[len(k.rstrip("<>=")):] for k in a["keys"].split(",")]
                     for a in rows_of(os.path.join(FLEET, "accessors.tsv")) if a["accessor"] == a["table"]}
        failures = []
        for spec in rows_of(os.path.join(FLEET, "placeholder_tables.tsv")):
            first = [float(x) for x in spec["first_positive_keys"].split(",")]
            results = [float(x) for x in spec["first_positive_results"].split(",")]
            for name in spec["tables"].split("+"):
                assert catalogue[name]["source"] == "placeholder", name
                with open(os.path.join(a, name + ".csv")) as f:
                    rows = [[float(x) for x in line.split(",")] for line in list(f)[1:]]
                assert len(rows) == int(catalogue[name]["rows"]), name
                positive = next(r for r in rows if any(v > 0 for v in r[len(first):]))
                assert positive == first + results, (name, positive)
                failures += check_declared(name, rows, spec, operators[name])
        assert not failures, "placeholders that contradict their declaration:\n  " + "\n  ".join(failures)
        print(f"placeholders: {len(names) - 1} tables written, the same on every run")


if __name__ == "__main__":
    main()
