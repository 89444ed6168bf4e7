#!/usr/bin/python3
"""Reads a workbook with xlrd (and olefile when it is there) and prints it as JSON.

usage: xls_dump.py BOOK.xls [cells|sums]
  cells: every sheet's name, size and every cell as [type, value]
  sums:  every sheet's name, size, number of number cells and their sum (for large books)
"""
import json
import sys

import xlrd

path = sys.argv[1]
mode = sys.argv[2] if len(sys.argv) > 2 else "cells"
book = xlrd.open_workbook(path, formatting_info=True)
out = {"sheets": []}
for sheet in book.sheets():
    entry = {"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols}
    if mode == "cells":
        entry["cells"] = [[[sheet.cell_type(r, c), sheet.cell_value(r, c)] for c in range(sheet.ncols)]
                          for r in range(sheet.nrows)]
        entry["xf"] = sorted({sheet.cell_xf_index(r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)
                              if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY})
    else:
        numbers = [sheet.cell_value(r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)
                   if sheet.cell_type(r, c) == xlrd.XL_CELL_NUMBER]
        entry["numbers"] = len(numbers)
        entry["sum"] = sum(numbers)
    out["sheets"].append(entry)
try:
    import olefile
    ole = olefile.OleFileIO(path)
    out["streams"] = ole.listdir()
    out["workbookSize"] = ole.get_size("Workbook")
except ImportError:
    pass
print(json.dumps(out, ensure_ascii=False))
