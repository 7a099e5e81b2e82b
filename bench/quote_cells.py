#!/usr/bin/env python3
"""Writes a benchmark table as a spreadsheet's "Unicode Text" export whose
cells hold commas and quotes: UTF-16 LE with a mark, one cell in ten between
quotes with a comma or a doubled quote inside, one in a hundred of those
with a line break (CR LF) inside as well. Only cells outside the fields the
benchmark query reads (Title, Price, Genre) are changed, so the query finds
the same rows as in the plain table. Deterministic.

    quote_cells.py PLAIN_UTF8_TABLE OUT
"""
import random
import sys

QUERY_FIELDS = {"Title", "Price", "Genre"}


def main():
    source, target = sys.argv[1], sys.argv[2]
    rng = random.Random(31)
    with open(source, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    header = lines[0].split("\t")
    free = [i for i, name in enumerate(header) if name not in QUERY_FIELDS]
    # One cell in ten of the whole row, all taken from the free fields.
    rate = len(header) / 10 / len(free)
    out = [lines[0]]
    for line in lines[1:]:
        if not line:  # the end of the file, or an empty row: no cells
            out.append(line)
            continue
        cells = line.split("\t")
        for i in free:
            if i < len(cells) and rng.random() < rate:
                text = cells[i]
                if rng.random() < 0.01:
                    at = rng.randint(0, len(text))
                    text = text[:at] + "\r\n" + text[at:]
                at = rng.randint(0, len(text))
                inner = text[:at] + rng.choice([", ", '""']) + text[at:]
                cells[i] = '"' + inner + '"'
        out.append("\t".join(cells))
    with open(target, "wb") as f:
        f.write(b"\xff\xfe" + "\n".join(out).encode("utf-16-le"))


if __name__ == "__main__":
    main()
