#!/usr/bin/env python3
"""Tests of the current tariff's placeholder table set: deterministic, given
tables kept byte for byte, given rows kept in their order, marked as
placeholders, and accepted by the packer in every table's exact shape."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
GENERATOR = os.path.join(ROOT, "tools", "tariff_current_placeholders.py")
PACKER = os.path.join(ROOT, "tools", "tariff_tables", "pack_tables.py")
CATALOGUE = os.path.join(ROOT, "tariff_current", "catalogue", "tables.tsv")
GIVEN = os.path.join(ROOT, "tariff_current", "data")


def generate(out):
    subprocess.run([sys.executable, GENERATOR, "--catalogue", CATALOGUE, "--given-dir", GIVEN, "--out-dir", out],
                   check=True)


class Placeholders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.first = os.path.join(cls.tmp.name, "a")
        cls.second = os.path.join(cls.tmp.name, "b")
        generate(cls.first)
        generate(cls.second)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def lines(self, table):
        with open(os.path.join(self.first, table + ".csv")) as f:
            return f.read().splitlines()[1:]

    def test_deterministic(self):
        names = sorted(os.listdir(self.first))
        self.assertEqual(names, sorted(os.listdir(self.second)))
        match, mismatch, errors = filecmp.cmpfiles(self.first, self.second, names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def test_marked_as_placeholders(self):
        with open(os.path.join(self.first, "PLACEHOLDER")) as f:
            self.assertIn("NOT the tariff's premiums", f.read())

    def test_given_tables_are_copied_unchanged(self):
        given = [n for n in os.listdir(GIVEN) if n.endswith(".csv")]
        self.assertIn("T_Zahlweise_Umsetzen.csv", given)
        for name in given:
            self.assertTrue(filecmp.cmp(os.path.join(GIVEN, name), os.path.join(self.first, name), shallow=False),
                            name)

    def test_given_rows_stay_in_their_stored_order(self):
        rows = self.lines("range_0169")
        i = rows.index("739,6,210")
        self.assertEqual(rows[i + 1], "739,6,150")
        self.assertEqual(sum(1 for r in rows if r.startswith("739,6,")), 2)
        self.assertIn("11,10,451,1.1", self.lines("range_0011"))
        self.assertEqual(self.lines("T_Fak_Feinregio_PKW_2015")[0], "1,1,1,1")

    def test_postcode_tables_are_identities_that_nest(self):
        long, short = self.lines("range_0980"), self.lines("range_0977")
        self.assertEqual(len(long), 8246)
        self.assertEqual(len(short), 8234)
        self.assertTrue(set(short) <= set(long))
        for row in long:
            code, value = row.split(",")
            self.assertEqual(code, value)

    def test_band_tables_end_with_the_open_bound(self):
        rows = [r.split(",") for r in self.lines("range_1317")]
        self.assertTrue(any(r[2] == "9999999" for r in rows))
        for r in rows:
            self.assertEqual(r[2], r[3], "the band value is the band's upper bound")

    def test_versions_repeat_a_table_of_the_same_kind(self):
        # Drive-type factors of the liability section, 10/2020 and 10/2019.
        self.assertEqual(self.lines("range_0072"), self.lines("range_0099"))
        self.assertNotEqual(self.lines("range_0072"), self.lines("range_0088"), "another cover")

    def test_a_passenger_car_finds_every_type_class(self):
        classes = {r.split(",")[1] for r in self.lines("T_Grundbeitrag_KH_2020_10") if r.startswith("112,")}
        self.assertEqual(classes, {str(c) for c in range(10, 35)} | {"9999999"})

    def test_packer_accepts_every_table(self):
        out = os.path.join(self.tmp.name, "packed")
        result = subprocess.run([sys.executable, PACKER, "--catalogue", CATALOGUE, "--data-dir", self.first,
                                 "--out-dir", out, "--stem", "t", "--symbol-prefix", "t_", "--namespace", "t"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("729285 doubles, largest 8246 rows (placeholder data)", result.stdout)


if __name__ == "__main__":
    unittest.main()
