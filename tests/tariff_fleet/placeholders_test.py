#!/usr/bin/env python3
"""The stand-in base-premium tables: the generator writes the same files on
every run, each placeholder table in its catalogue shape with the declared
first positive row, and marks the set with a PLACEHOLDER file."""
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


def main():
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        generate(a)
        generate(b)
        names = sorted(os.listdir(a))
        match, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
        assert not mismatch and not errors, f"not deterministic: {mismatch} {errors}"
        assert "PLACEHOLDER" in names
        catalogue = {r["table"]: r for r in rows_of(os.path.join(FLEET, "tables.tsv"))}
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
        print(f"placeholders: {len(names) - 1} tables written, the same on every run")


if __name__ == "__main__":
    main()
