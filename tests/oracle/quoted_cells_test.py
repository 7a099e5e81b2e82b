#!/usr/bin/env python3
"""Marked table files against an independent reader.

Random tables with quoted cells, saved with a byte-order mark (UTF-8,
UTF-16 LE and BE), are loaded through the module's exports (tabulo-shell
with the test module) and compared cell by cell with what Python's csv
module reads with the excel-tab dialect, after the rules for stored texts:
inside a quoted cell each line break (CR LF, LF, CR) and each TAB becomes
one blank, and every cell is trimmed. Each small file is read with the
file's reads whole and cut into pieces of 1, 2, 3 or 7 bytes; a few large
ones cross the reader's batches.

Outside quotes our line rules differ from Python's where a lone CR ends a
record for Python and not for us, so the random files hold no lone CR
outside quotes; a Ctrl-Z outside quotes ends our table, so the oracle reads
the text up to it.

usage: quoted_cells_test.py SHELL TEST_MODULE [FILES]
"""
import csv
import io
import os
import random
import subprocess
import sys
import tempfile

TRIM = " \t\n\x0b\x0c\r\u3000"  # the trimmed blanks these files use
# Characters of cells that are not quoted: no TAB, no line end, no Ctrl-Z.
PLAIN = ["a", "b", "Z", "7", ",", " ", " ", "\u00e9", "\u00fc", "\u6771", "\u4eac",
         "\U0001F600", "\u00a0", "\u3000", "'", '"']
# Characters of quoted cells: anything the plain ones hold, and more.
QUOTED = PLAIN + ['"', '"', "\t", "\n", "\r", "\r\n", "\x1a", ",,"]
PIECES = [1, 2, 3, 7]


def text_of(alphabet, rng, most):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, most)))


def plain_cell(rng):
    cell = text_of(PLAIN, rng, 8)
    while cell.startswith('"'):
        cell = cell[1:]
    return cell


def quoted_cell(rng):
    content = text_of(QUOTED, rng, 10)
    cell = '"' + content.replace('"', '""') + '"'
    if rng.random() < 0.15:  # text after the closing quote
        suffix = plain_cell(rng)
        cell += suffix
    return cell


def cell(rng):
    return quoted_cell(rng) if rng.random() < 0.4 else plain_cell(rng)


def random_table(rng, rows):
    """The text of a table, and where a Ctrl-Z outside quotes ends it (or None)."""
    fields = rng.randint(2, 5)
    lines = []
    for r in range(rows + 1):
        if r > 0 and rng.random() < 0.05:
            cells = []  # an empty line
        else:
            cells = [cell(rng) for _ in range(rng.randint(1, fields + 1) if r else fields)]
        lines.append(cells)
    text = ""
    stop = None
    for i, cells in enumerate(lines):
        for j, c in enumerate(cells):
            if j:
                text += "\t"
            if stop is None and i > 0 and rng.random() < 0.003:
                stop = len(text)
                text += "\x1a" + text_of(QUOTED, rng, 6)
            text += c
        last = i == len(lines) - 1
        if not last or rng.random() < 0.5:
            text += rng.choice(["\n", "\r\n"])
    if rng.random() < 0.1:  # a quote never closed runs to the end
        text += "\t" + '"' + text_of(QUOTED, rng, 10).replace('"', '""')
    return text, stop


def oracle(text, stop):
    """Header and rows as the module should show them (browse pads and cuts)."""
    if stop is not None:
        text = text[:stop]
    records = list(csv.reader(io.StringIO(text, newline=""), dialect="excel-tab", strict=False))

    def clean(value):
        value = value.replace("\r\n", " ").replace("\r", " ").replace("\n", " ").replace("\t", " ")
        return value.strip(TRIM)

    if not records:
        return [], []
    header = [clean(v) for v in records[0]]
    rows = []
    for record in records[1:]:
        cells = [clean(v) for v in record][: len(header)]
        rows.append(cells + [""] * (len(header) - len(cells)))
    return header, rows


def encode(text, form):
    if form == "utf-8":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if form == "utf-16-le":
        return b"\xff\xfe" + text.encode("utf-16-le")
    return b"\xfe\xff" + text.encode("utf-16-be")


def run(shell, module, directory, cases):
    """Loads every (path, pieces) case in one shell; returns each one's output."""
    script = []
    for path, pieces in cases:
        script.append(f"testReadPieces {pieces}")
        script.append(f"load {path}")
        script.append("rowCount")
        script.append("fields")
        script.append("browse 0 100000000")
    script_path = os.path.join(directory, "script.tsh")
    with open(script_path, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    out = subprocess.run([shell, "--module", module, "--raw", "--bail", "-f", script_path],
                         capture_output=True, check=False)
    if out.returncode != 0:
        sys.exit(f"the shell failed ({out.returncode}): {out.stderr.decode(errors='replace')}")
    lines = out.stdout.decode("utf-8").split("\n")
    results = []
    at = 0
    for path, pieces in cases:
        try:
            count = int(lines[at])
        except (ValueError, IndexError):
            sys.exit(f"the output lost its shape at {os.path.basename(path)}, pieces {pieces}")
        header = lines[at + 1]
        rows = lines[at + 2: at + 2 + count]
        at += 2 + count
        results.append((header, rows))
    return results


def main():
    shell, module = sys.argv[1], sys.argv[2]
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rng = random.Random(int(os.environ.get("TABULO_ORACLE_SEED", "2026")))
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        cases, expected = [], []
        for n in range(files):
            large = n < 4
            text, stop = random_table(rng, 40000 if large else rng.randint(0, 12))
            form = ["utf-8", "utf-16-le", "utf-16-be"][n % 3]
            path = os.path.join(directory, f"t{n}.tsv")
            with open(path, "wb") as f:
                f.write(encode(text, form))
            header, rows = oracle(text, stop)
            # Every file whole, and the small ones also in pieces of one size.
            for pieces in ([0, 4093] if large else [0, PIECES[n % 4]]):
                cases.append((path, pieces))
                expected.append(("\t".join(header), ["\t".join(r) for r in rows], text, form))
        results = run(shell, module, directory, cases)
        for (path, pieces), (header, rows), (want_header, want_rows, text, form) in zip(
                cases, results, expected):
            if header != want_header or rows != want_rows:
                failures += 1
                if failures <= 5:
                    print(f"MISMATCH {os.path.basename(path)} ({form}, pieces {pieces}): {text!r}")
                    print(f"  header {header!r}\n  want   {want_header!r}")
                    for i, (got, want) in enumerate(zip(rows + [None] * 99, want_rows + [None] * 99)):
                        if got != want:
                            print(f"  row {i}: {got!r}\n  want   {want!r}")
                            break
    print(f"quoted cells: {len(cases)} loads of {files} files, {failures} differ from the csv reader")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
