#!/usr/bin/env python3
"""Writes a benchmark table as a fully quoted export: every cell, the
header's names too, between quotes, each quote inside doubled (as
PowerShell's Export-Csv and a spreadsheet's "quote all text cells" write a
table), saved as UTF-16 LE with a mark. The cells read as in the plain
table, so the query finds the same rows. Deterministic.

    quote_all_cells.py PLAIN_UTF8_TABLE OUT
"""
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    out = []
    for line in lines:
        if not line:  # the end of the file, or an empty row: no cells
            out.append(line)
            continue
        out.append("\t".join('"' + cell.replace('"', '""') + '"' for cell in line.split("\t")))
    with open(target, "wb") as f:
        f.write(b"\xff\xfe" + "\n".join(out).encode("utf-16-le"))


if __name__ == "__main__":
    main()
