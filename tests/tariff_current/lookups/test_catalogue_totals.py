#!/usr/bin/env python3
"""Checks the committed catalogue of the current tariff against the totals of
the tariff's table inventory: lookups, tables, doubles, shapes, operators and
defaults. A catalogue that lost or doubled a line fails here."""

import collections
import csv
import os
import unittest

CATALOGUE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tariff_current", "catalogue")


def read(name):
    with open(os.path.join(CATALOGUE, name), encoding="utf-8") as f:
        return list(csv.DictReader((l for l in f if not l.startswith("#")), delimiter="\t"))


class CatalogueTotals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = {t["table"]: t for t in read("tables.tsv")}
        cls.ranges = read("range_lookups.tsv")
        cls.exacts = read("exact_lookups.tsv")
        cls.range_tables = [t for t in cls.tables.values() if t["kind"] == "range"]
        cls.exact_tables = [t for t in cls.tables.values() if t["kind"] == "exact"]

    def doubles(self, tables):
        return sum(int(t["rows"]) * int(t["cols"]) for t in tables)

    def test_lookup_and_table_totals(self):
        self.assertEqual(len(self.ranges), 1575)
        self.assertEqual(len(self.exacts), 122)
        self.assertEqual(len(self.ranges) + len(self.exacts), 1697)
        self.assertEqual(len(self.range_tables), 1559)
        self.assertEqual(self.doubles(self.range_tables), 590311)
        self.assertEqual(len(self.exact_tables), 59)
        self.assertEqual(self.doubles(self.exact_tables), 138974)
        self.assertEqual(self.doubles(self.tables.values()), 729285)
        self.assertEqual(max(int(t["rows"]) for t in self.tables.values()), 8246)
        self.assertEqual(len({l["lookup"] for l in self.ranges + self.exacts}), 1697, "names are unique")

    def test_shapes_stay_in_their_stated_bounds(self):
        self.assertEqual(min(int(t["rows"]) for t in self.range_tables), 1)
        self.assertEqual({int(t["cols"]) for t in self.range_tables}, set(range(2, 9)))
        self.assertEqual(min(int(t["rows"]) for t in self.exact_tables), 187)
        self.assertEqual(max(int(t["rows"]) for t in self.exact_tables), 8235)
        self.assertEqual({int(t["cols"]) for t in self.exact_tables}, {3, 4, 5})
        largest = sorted(l["lookup"][-4:] for l in self.ranges
                         if int(self.tables[l["table"]]["rows"]) == 8246)
        self.assertEqual(largest, ["0980", "0981", "0982", "0983", "0984"])

    def test_every_lookup_names_a_table_of_its_shape(self):
        for l in self.ranges:
            table = self.tables[l["table"]]
            self.assertEqual((l["rows"], l["cols"]), (table["rows"], table["cols"]), l["lookup"])
            self.assertEqual(len(l["keys"].split(",")), int(table["keys"]), l["lookup"])
            self.assertEqual(l["result_columns"], table["results"], l["lookup"])
        readers = {r for t in self.tables.values() for r in t["readers"].split(",")}
        self.assertEqual(readers, {l["lookup"] for l in self.ranges + self.exacts})

    def test_the_thirteen_shared_tables(self):
        readers = collections.defaultdict(list)
        for l in self.ranges:
            readers[l["table"]].append(l)
        shared = {t: ls for t, ls in readers.items() if len(ls) > 1}
        self.assertEqual(len(shared), 13)
        for table, lookups in shared.items():
            with self.subTest(table):
                results = int(self.tables[table]["results"])
                self.assertEqual(len(lookups), results)
                self.assertEqual(sorted(int(l["result_column"]) for l in lookups), list(range(1, results + 1)))
                self.assertEqual(len({l["keys"] for l in lookups}), 1)
        self.assertEqual(sorted(l["lookup"] for l in shared["range_1586"]),
                         ["range_lookup_1586", "range_lookup_1587", "range_lookup_1588", "range_lookup_1589"])
        self.assertEqual(sum(1 for l in self.ranges if l["result_columns"] == "1"), 1546)

    def test_keys_operators_and_defaults(self):
        keys = [k.split(" ") for l in self.ranges for k in l["keys"].split(",")]
        self.assertEqual(collections.Counter(len(l["keys"].split(",")) for l in self.ranges),
                         {1: 625, 2: 730, 3: 156, 4: 26, 5: 19, 6: 14, 7: 5})
        self.assertEqual(collections.Counter(op for _, op in keys),
                         {"EQ": 1987, "GE": 578, "LE": 266, "LT": 29, "GT": 11})
        self.assertEqual(len({v for v, _ in keys}), 59)
        for l in self.ranges:
            variables = [k.split(" ")[0] for k in l["keys"].split(",")]
            self.assertEqual(len(variables), len(set(variables)), l["lookup"])
        defaults = collections.Counter(l["on_miss"] for l in self.ranges)
        self.assertEqual(defaults["default:1.0"], 1030)
        self.assertEqual(defaults["default:0.0"], 267)
        self.assertEqual(defaults["default:99.0"], 40)
        self.assertEqual(defaults["default:100.0"], 16)
        self.assertEqual(defaults["default:999.0"], 9)
        self.assertEqual(defaults["default:1.08"], 47)
        self.assertEqual(sorted(l["lookup"] for l in self.ranges if l["on_miss"].startswith("error:")),
                         ["T_Zahlweise_Umsetzen_2_Faktor_Zahlweise", "T_Zahlweise_Umsetzen_2_Zahlweise"])

    def test_exact_lookups(self):
        columns = collections.Counter(l["column_name"] for l in self.exacts)
        self.assertEqual(columns, {"Faktor_KH": 2, "Faktor_VK": 2, "Faktor_TK": 2, "Grundbeitrag": 45,
                                   "Summand": 37, "Faktor": 34})
        for l in self.exacts:
            table = self.tables[l["table"]]
            self.assertEqual(l["lookup"], l["table"] + "_" + l["column_name"])
            self.assertEqual(len(l["keys"].split(",")), int(table["keys"]))
            self.assertTrue(int(table["keys"]) <= int(l["column"]) < int(table["cols"]), l["lookup"])
        self.assertEqual(self.tables["T_GrundBeitrag_VK_2010_10"]["duplicates"], "identical")
        self.assertEqual(sum(1 for t in self.exact_tables if t["duplicates"] != "no"), 1)


if __name__ == "__main__":
    unittest.main()
