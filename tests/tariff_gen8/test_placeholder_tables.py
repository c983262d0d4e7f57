#!/usr/bin/env python3
"""The tarvo8 placeholder tables: generated twice they are byte-identical,
the marker file says they are placeholders, the tables kept with their real
values are copied unchanged, every table has its catalogue shape, and every
key, bound and code the tariff's rules state of a table is in it."""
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


def read_table(out_dir, name):
    with open(os.path.join(out_dir, name + ".csv"), encoding="ascii") as f:
        rows = list(csv.reader(f))
    return [[float(x) for x in r] for r in rows[1:]]


# The lines of business the rules name for product modules: KH08, VK08,
# TK08 (generation 7) and KH09, VK09, TK09, KHDL09, VKDL09 (generation 8).
NAMED_MODULE_LINES = {
    (15, 151): 10, (15, 152): 20, (15, 153): 70, (15, 157): 10, (15, 158): 20, (15, 159): 70,
    (291, 68): 10, (291, 69): 20, (291, 70): 70, (291, 74): 10, (291, 75): 20, (291, 76): 70,
    (291, 79): 10, (291, 80): 20,
}
# Every module the tariff selection, the generation table and the module
# checks of the rules name, by product.
RULE_MODULES = {
    15: [128, 129, 130, 131, 148, 149] + list(range(151, 169)),
    291: [28, 29, 30, 31, 65, 66] + list(range(68, 84)) + [89, 90, 91, 92],
}


def check_stated_facts(out_dir):
    """What the rules state of the tables, each checked on the generated set."""
    failures = []

    def expect(condition, text):
        if not condition:
            failures.append(text)

    # Payment codes above 40 are translated to 12, 4, 2, 1 or 0; 48 gives 12,
    # 52 is not listed.
    payment = {r[0]: r[1] for r in read_table(out_dir, "T_Zahlweise_Umsetzen_Zahlweise")}
    expect(all(code > 40 for code in payment), "payment codes above 40 only")
    expect(set(payment.values()) <= {12, 4, 2, 1, 0}, "payment frequencies 12, 4, 2, 1, 0")
    expect(payment.get(48) == 12 and 52 not in payment, "payment code 48 gives 12, 52 is missing")
    # The adjustment factors of 2014 and 2015 are rows of their year whose
    # claims bounds end at 999; the 2015 table and range_lookup8_0082 agree.
    for name, year in (("T_Anpassungen_2014_faktor", 2014), ("T_Anpassung_2015_faktor", 2015),
                       ("range_lookup8_0082", 2015)):
        rows = read_table(out_dir, name)
        expect(all(r[0] == year for r in rows), f"{name}: rows of {year}")
        expect(max(r[1] for r in rows) == 999, f"{name}: largest claims bound 999")
    expect(read_table(out_dir, "T_Anpassung_2015_faktor") == read_table(out_dir, "range_lookup8_0082"),
           "T_Anpassung_2015 holds the contents of range_lookup8_0082")
    # The product table gives a line of business for every module the rules
    # name, the named lines as named.
    lines = {(r[0], r[1]): r[2] for r in read_table(out_dir, "range_lookup8_0254")}
    expect(set(lines.values()) <= {10, 20, 70}, "product table: lines 10, 20, 70")
    for product, modules in RULE_MODULES.items():
        for module in modules:
            expect((product, module) in lines, f"product table: module {product}/{module}")
    for key, line in NAMED_MODULE_LINES.items():
        expect(lines.get(key) == line, f"product table: module {key} of line {line}")
    # The deductible table yields 301 or 302.
    expect({r[1] for r in read_table(out_dir, "range_lookup8_0255")} <= {301, 302}, "deductible: 301 or 302")
    # The caps by the previous year's premium: 2015's band bounds end at 1500,
    # 2019's start at 0.
    expect(max(r[2] for r in read_table(out_dir, "range_lookup8_0065")) == 1500, "range_lookup8_0065 ends at 1500")
    for name in ("range_lookup8_0056", "range_lookup8_0057"):
        expect(min(r[0] for r in read_table(out_dir, name)) == 0, f"{name} starts at 0")
    # The breakdown-cover table serves the risk codes 3, 30, 31, 112 and 127
    # in every line of business, from the smallest generation and tariff group.
    cover = read_table(out_dir, "T_Schutzbriefbeitrag_Faktor")
    smallest = (min(r[0] for r in cover), min(r[3] for r in cover))
    for code in (3, 30, 31, 112, 127):
        for line in (10, 20, 70):
            expect(any(r[1:3] == [code, line] and (r[0], r[3]) == smallest for r in cover),
                   f"T_Schutzbriefbeitrag: risk code {code}, line {line}")
    # Membership list: 1.0 in every row.
    expect({r[1] for r in read_table(out_dir, "range_lookup8_0282")} == {1}, "range_lookup8_0282: 1.0")
    # The tariff-group table translates 10, 11, 12, 13, 15, 90 to 10, 50 to 50,
    # 60, 61, 62 to 60.
    groups = {r[0]: r[1] for r in read_table(out_dir, "Umsetzung_Tarifgruppen")}
    expect(groups == {10: 10, 11: 10, 12: 10, 13: 10, 15: 10, 90: 10, 50: 50, 60: 60, 61: 60, 62: 60},
           "Umsetzung_Tarifgruppen as stated")
    # Tables of equal contents.
    for a, b in (("FV_Wagnisstaerke_faktor", "FV_Wagnisstaerke_2_faktor"),
                 ("range_lookup8_0285", "range_lookup8_0288")):
        expect(read_table(out_dir, a) == read_table(out_dir, b), f"{a} and {b} hold equal contents")
    assert not failures, "stated facts missing from the placeholders:\n  " + "\n  ".join(failures)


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
        check_stated_facts(a)
    print("placeholder tables: deterministic, marked, in catalogue shape, with the stated keys and codes")


if __name__ == "__main__":
    main()
