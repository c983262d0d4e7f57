#!/usr/bin/env python3
"""Writes test vectors for every lookup of the current tariff, computed by an
independent reference model of the table search from the packed tables.

  tariff_current_lookup_vectors.py --catalogue-dir <dir> --blob <tables.bin> --out <vectors.tsv>

The blob holds the tables in catalogue order as little-endian doubles (what
the packer wrote), so the vectors describe exactly the data in the library.
Per lookup: hits on the first, a middle and the last row (keys chosen so the
operators select that row's run), and a key tuple that misses. Each line:
  lookup  keys(position=value;...)  expected result (repr)  code  message
"""

import argparse
import csv
import os
import struct
import sys

KEY_VARS = """ALTER_AELTESTER ALTER_JUeNGSTER_FAHRER ALTER_JUeNGSTER_M ALTER_JUeNGSTE_W ALTER_VN ANTRIEBSART
ANZ_SCHAEDEN_VJ ANZ_VERTRAeGE_KBN AUFBAUART_GDV AUFBAUART_NORK BAP BAP_NUTZERKREIS BASISANPASSUNGSBEITRAG_VJ
BASISBEITRAG_VJ BETRIEBSART DECKUNG_KASKO FAHRLEISTUNG FAHRLEISTUNG_NORK FAKTOR_KUNDENWERTSTUFE FINANZIERUNG GARAGE
GEFAHRGUT_NORK HUBRAUM INKASSOART KALENDERJAHR KASKO_BUENDEL KFZ_ALTER KLAUSEL_AUSLANDSCHADENSCHUTZ
KLAUSEL_RABATTSCHUTZ KWS_EINGABE MERKMAL_KALKULATION MITGLIEDSART NEUWERT PLZ_HALTER PRODUKTBAUSTEIN PRODUKT
REGIONALKLASSE SELBSTBETEILIGUNG SFKLASSE_VJ SF_KLASSEN_KEY SF_KLASSE SPARTE SSB_SLG TARIFGENERATION
TARIFGENERATION_NORK TARIFGRUPPE_NORK TARIF TYPKLASSE VERMIET_WKZ VN_HALTER WAGNISSTAeRKE WAGNISSTAeRKE_NORK
WERKSTATT_TARIF WKZ WKZ_GDV_AG WKZ_GRUPPE WKZ_NORK WOHNEIGENTUMSART ZAHLWEISE ZAHLWEISE_NORK ZWEITWAGEN""".split()
POSITION = {name: i for i, name in enumerate(KEY_VARS)}
TABLE_ACCESS = "Fehler bei Tabellenzugriff in '%s'."


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return list(csv.DictReader((l for l in f if not l.startswith("#")), delimiter="\t"))


def reference_search(rows, keys, ops, result_column, result_columns):
    """The range search by its definition: narrow [lo, hi) key column by key
    column; returns the selected result or None on a miss. No OP_NE here, so
    every row flag stays set."""
    lo, hi = 0, len(rows)

    def run_end(start):
        j = start + 1
        while j < hi and rows[j][i] == rows[start][i]:
            j += 1
        return j

    for i, (key, op) in enumerate(zip(keys, ops)):
        if op in ("EQ", "GT", "GE"):
            passes = {"EQ": lambda t: t < key, "GT": lambda t: t <= key, "GE": lambda t: t < key}[op]
            while lo < hi and passes(rows[lo][i]):
                lo += 1
            if lo >= hi or (op == "EQ" and rows[lo][i] != key):
                return None
            hi = run_end(lo)
        else:  # LT, LE: the last run whose value is below (at or below) the key
            below = (lambda t: t < key) if op == "LT" else (lambda t: t <= key)
            if lo >= hi or not below(rows[lo][i]):
                return None
            e = lo
            while True:
                j = run_end(e)
                if j == hi or not below(rows[j][i]):
                    lo, hi = e, j
                    break
                e = j
    if lo >= hi:
        return None
    cols = len(rows[0])
    return rows[lo][cols - result_columns + result_column - 1]


def key_for(value, op):
    """A key that lets `op` select the run of `value`."""
    return {"EQ": value, "GE": value, "LE": value, "LT": value + 0.5, "GT": value - 0.5}[op]


def miss_keys(rows, keys, ops):
    """A key tuple the table cannot answer, or None if every tuple hits."""
    for i, op in enumerate(ops):
        column = [r[i] for r in rows]
        if op == "EQ":
            candidate = -7.25
        elif op in ("GE", "GT"):
            candidate = max(column) + 1e9
        else:
            candidate = min(column) - 1.0
        tried = list(keys)
        tried[i] = candidate
        return tried
    return None


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--catalogue-dir", required=True)
    p.add_argument("--blob", required=True)
    p.add_argument("--out", required=True)
    a = p.parse_args(argv)

    tables = read_tsv(os.path.join(a.catalogue_dir, "tables.tsv"))
    with open(a.blob, "rb") as f:
        blob = f.read()
    data = {}
    offset = 0
    for t in tables:
        n, c = int(t["rows"]), int(t["cols"])
        values = struct.unpack_from("<%dd" % (n * c), blob, offset)
        offset += n * c * 8
        data[t["table"]] = [list(values[r * c:(r + 1) * c]) for r in range(n)]
    if offset != len(blob):
        print("tariff_current_lookup_vectors: blob and catalogue disagree", file=sys.stderr)
        return 1

    out = []
    for l in read_tsv(os.path.join(a.catalogue_dir, "range_lookups.tsv")):
        rows = data[l["table"]]
        key_list = [k.split(" ") for k in l["keys"].split(",")]
        names, ops = [s[0] for s in key_list], [s[1] for s in key_list]
        r, c = int(l["result_column"]), int(l["result_columns"])
        cases = []
        for row in {0: rows[0], 1: rows[len(rows) // 2], 2: rows[-1]}.values() if rows else []:
            cases.append([key_for(row[i], op) for i, op in enumerate(ops)])
        if rows:
            cases.append(miss_keys(rows, cases[0], ops))
        for keys in cases:
            found = reference_search(rows, keys, ops, r, c)
            if found is not None:
                expected, code, message = found, 0, ""
            elif l["on_miss"].startswith("default:"):
                expected, code, message = float(l["on_miss"][8:]), 0, ""
            else:
                expected, code, message = 0.0, 1, TABLE_ACCESS % l["on_miss"][6:]
            out.append((l["lookup"], names, keys, expected, code, message))
    for l in read_tsv(os.path.join(a.catalogue_dir, "exact_lookups.tsv")):
        rows = data[l["table"]]
        names = l["keys"].split(",")
        k, column = len(names), int(l["column"])
        index = {}
        for row in rows:
            index.setdefault(tuple(row[:k]), row)
        for row in (rows[0], rows[len(rows) // 2], rows[-1]):
            out.append((l["lookup"], names, row[:k], row[column], 0, ""))
        miss = list(rows[0][:k])
        miss[-1] = -3.5  # first keys of a record, last key not: a miss
        out.append((l["lookup"], names, miss, 0.0, 1, TABLE_ACCESS % l["on_miss"][6:]))

    with open(a.out, "w", encoding="utf-8") as f:
        for name, names, keys, expected, code, message in out:
            pairs = ";".join(f"{POSITION[n]}={float(v)!r}" for n, v in zip(names, keys))
            f.write(f"{name}\t{pairs}\t{float(expected)!r}\t{code}\t{message}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
