"""Writes a dBASE III table with an independent tool (python3-dbf) for the
interoperability test: five field types, five records, the fourth deleted.
Usage: make_dbase3_fixture.py <path of the .dbf to create>"""
import datetime
import sys

import dbf

table = dbf.Table(sys.argv[1], 'name C(12); age N(3,0); born D; ok L; price N(8,2)', dbf_type='db3', codepage='cp850')
table.open(mode=dbf.READ_WRITE)
table.append(('Anna', 42, datetime.date(1980, 5, 17), True, 12.5))
table.append(('M\u00fcller', 7, datetime.date(2017, 1, 2), False, 1234.56))
table.append(('Zed', 0, None, None, 0))
table.append(('Gone', 99, datetime.date(1999, 12, 31), True, 1))
table.append(('Last', 100, datetime.date(2000, 2, 29), True, -3.25))
dbf.delete(table[3])
table.close()
