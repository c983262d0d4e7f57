#!/usr/bin/env python3
"""The tarvo8 placeholder tables: generated twice they are byte-identical,
the marker file says they are placeholders, the tables kept with their real
values are copied unchanged, and every table has its catalogue shape."""
import csv
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "tariff_gen8_tables.py")
KERNEL = os.path.join(ROOT, "tariff_gen8")


def generate(out_dir):
    subprocess.run([sys.executable, TOOL, "--lookups", os.path.join(KERNEL, "lookups.tsv"),
                    "--catalogue", os.path.join(KERNEL, "tables.tsv"),
                    "--given-dir", os.path.join(KERNEL, "data"), "--out-dir", out_dir], check=True)


def main():
    with open(os.path.join(KERNEL, "tables.tsv"), encoding="utf-8") as f:
        catalogue = list(csv.DictReader([l for l in f if not l.startswith("#")], delimiter="\t"))
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        generate(a)
        generate(b)
        names = sorted(os.listdir(a))
        assert names == sorted(os.listdir(b))
        _, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
        assert not mismatch and not errors, f"not deterministic: {mismatch + errors}"
        assert os.path.isfile(os.path.join(a, "PLACEHOLDER"))
        for entry in catalogue:
            path = os.path.join(a, entry["table"] + ".csv")
            with open(path, encoding="ascii") as f:
                rows = list(csv.reader(f))
            assert len(rows) - 1 == int(entry["rows"]), entry["table"]
            assert all(len(r) == int(entry["cols"]) for r in rows), entry["table"]
            if entry["values"] == "given":
                assert filecmp.cmp(path, os.path.join(KERNEL, "data", entry["table"] + ".csv"), shallow=False)
    print("placeholder tables: deterministic, marked, in catalogue shape")


if __name__ == "__main__":
    main()
