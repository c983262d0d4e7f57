#!/usr/bin/env python3
"""Tests of the shared tariff-table packer: what it accepts, what it refuses,
and that what it packs reads back bit for bit."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

PACKER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tariff_tables", "pack_tables.py")

CATALOGUE = (
    "table\trows\tcols\tkeys\tresults\tduplicates\n"
    "# comment lines are ignored\n"
    "bands\t3\t3\t2\t1\tno\n"
    "rates\t3\t2\t1\t1\tfirst\n"
    "records\t2\t3\t1\t2\tidentical\n"
)
GOOD = {
    "bands": "WKZ,FAHRLEISTUNG_NORK,result\n1,2,0.1\n1,9999999,0.30000000000000004\n2,0,1e300\n",
    "rates": "key,rate\n739,210\n739,150\n740,-0\n",
    "records": "key,a,b\n5,1,2\n5,1,2\n",
}


class PackTables(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.catalogue = os.path.join(self.dir, "catalogue.tsv")
        with open(self.catalogue, "w") as f:
            f.write(CATALOGUE)
        self.data = os.path.join(self.dir, "data")
        os.mkdir(self.data)
        self.write(GOOD)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, tables):
        for name, text in tables.items():
            with open(os.path.join(self.data, name + ".csv"), "w") as f:
                f.write(text)

    def pack(self):
        out = os.path.join(self.dir, "out")
        result = subprocess.run(
            [sys.executable, PACKER, "--catalogue", self.catalogue, "--data-dir", self.data, "--out-dir", out,
             "--stem", "tables", "--symbol-prefix", "t_", "--namespace", "t"],
            capture_output=True, text=True)
        return result, out

    def assertRefused(self, fragment):
        result, out = self.pack()
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(fragment, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "tables.bin")), "nothing may be written")

    def test_packs_bit_identical_doubles_in_catalogue_order(self):
        result, out = self.pack()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "tables.bin"), "rb") as f:
            blob = f.read()
        values = struct.unpack("<%dd" % (len(blob) // 8), blob)
        self.assertEqual(values[:9], (1, 2, 0.1, 1, 9999999, 0.1 + 0.2, 2, 0, 1e300))
        self.assertEqual(values[9:15], (739, 210, 739, 150, 740, -0.0))
        self.assertEqual(struct.pack("<d", values[14]), struct.pack("<d", -0.0))
        with open(os.path.join(out, "tables.h")) as f:
            header = f.read()
        self.assertIn("kLargestTableRows = 3;", header)
        self.assertIn("kTablesArePlaceholders = false;", header)
        self.assertIn("extern const double t_rates[];", header)
        with open(os.path.join(out, "tables_data.c")) as f:
            asm = f.read()
        self.assertIn('.incbin \\"%s\\", 72, 48' % os.path.join(out, "tables.bin"), asm)

    def test_placeholder_marker_reaches_the_header(self):
        open(os.path.join(self.data, "PLACEHOLDER"), "w").close()
        result, out = self.pack()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "tables.h")) as f:
            self.assertIn("kTablesArePlaceholders = true;", f.read())

    def test_refuses_misordered_rows(self):
        self.write({"bands": "a,b,r\n1,9999999,0.1\n1,2,0.3\n2,0,1\n"})
        self.assertRefused("not in ascending order")

    def test_order_is_by_the_key_tuple_not_by_the_result(self):
        self.write({"bands": "a,b,r\n1,2,9\n1,3,0\n2,0,1\n"})
        result, _ = self.pack()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_refuses_misshaped_tables(self):
        cases = {
            "extra column": ("a,b,r\n1,2,0.1,7\n1,3,0.2\n2,0,1\n", "4 columns, catalogue says 3"),
            "short header": ("a,b\n1,2,0.1\n1,3,0.2\n2,0,1\n", "header has 2 columns"),
            "missing row": ("a,b,r\n1,2,0.1\n1,3,0.2\n", "2 rows, catalogue says 3"),
            "extra row": ("a,b,r\n1,2,0.1\n1,3,0.2\n2,0,1\n3,0,1\n", "4 rows, catalogue says 3"),
            "not a number": ("a,b,r\n1,2,x\n1,3,0.2\n2,0,1\n", "not a finite decimal number"),
            "infinity": ("a,b,r\n1,2,inf\n1,3,0.2\n2,0,1\n", "not a finite decimal number"),
        }
        for label, (text, fragment) in cases.items():
            with self.subTest(label):
                self.write({"bands": text})
                self.assertRefused(fragment)

    def test_repeated_key_tuples_only_where_allowed(self):
        self.write({"bands": "a,b,r\n1,2,0.1\n1,2,0.1\n2,0,1\n"})
        self.assertRefused("repeat a key tuple")
        self.write(GOOD)
        self.write({"records": "key,a,b\n5,1,2\n5,1,3\n"})
        self.assertRefused("different values")

    def test_refuses_a_missing_table(self):
        os.remove(os.path.join(self.data, "rates.csv"))
        self.assertRefused("rates: data file")


if __name__ == "__main__":
    unittest.main()
