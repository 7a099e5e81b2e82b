#!/usr/bin/env python3
"""Table files without a byte-order mark against an independent reader.

Random tables are saved without a mark as ASCII, as UTF-8 (sequences of
two, three and four bytes), in the code pages 1252, 932 and 936, and as
UTF-8 with one ill-formed sequence (overlong, surrogate, above U+10FFFF, a
lone continuation byte, a lead byte without its continuation, a sequence
cut by the end of the file) put in the first line, in a random line, at the
last byte, and in large files on a line that crosses the reader's batches
and in the second parsing thread's share. Each is loaded through the
module's exports (tabulo-shell with the test module, small files also read
in pieces of a few bytes) and compared with Python's codecs: the whole
file decoded as UTF-8 when it is well-formed UTF-8 and not all ASCII, else
in the code page the module runs with.

Files whose first line has every cell quoted read with quoted cells (the
csv module's excel-tab dialect, as for marked files); files whose first
line is only partly quoted stay plain, quotes and all.

usage: unmarked_text_test.py SHELL TEST_MODULE CODEC [--run PREFIX] [--windows-paths]
                             [--files N] [--large N]

CODEC is the Python codec of the module's narrow charset: utf-8 (POSIX
without TABULO_CODEPAGE), cp1252, cp932 or cp936. The caller sets the
environment that gives it (TABULO_CODEPAGE natively, LC_ALL under Wine);
--run puts a command such as Wine's loader before the shell, and
--windows-paths hands the shell paths as Z:\\... and expects Windows'
converter.
"""
import argparse
import codecs
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quoted_cells_test as quoted  # noqa: E402  (the marked files' oracle)

TRIM = " \t\n\x0b\x0c\r\u3000"
ASCII = list("abcxyzQRS0129 ,.'-") + ['"']
# Characters each encoding holds; the code pages' include bytes that are
# ASCII in a double-byte character's second half (表 is 95 5C in 932).
ALPHABETS = {
    "ascii": ASCII,
    "utf-8": ASCII + ["\u00e9", "\u00fc", "\u00f1", "\u00a0", "\u6771", "\u4eac", "\u3000",
                      "\U0001F600", "\u20ac", "\u0416"],
    "cp1252": ASCII + ["\u00e9", "\u00fc", "\u00f1", "\u00d8", "\u20ac", "\u201c", "\u00df",
                       "\u00ff", "\u00a0"],
    "cp932": ASCII + ["\u6771", "\u4eac", "\u30ab", "\u30bd", "\u8868", "\uff76", "\uff80",
                      "\uff85", "\u30fc", "\u3000"],
    "cp936": ASCII + ["\u4e2d", "\u6587", "\u8868", "\u683c", "\u6570", "\u636e", "\u3002",
                      "\uff08", "\u3000"],
}
# Ill-formed UTF-8, each kind of fault.
ILL_FORMED = {
    "overlong": [b"\xc0\xaf", b"\xc1\xbf", b"\xe0\x80\xaf", b"\xf0\x80\x80\xaf"],
    "surrogate": [b"\xed\xa0\x80", b"\xed\xbf\xbf"],
    "above U+10FFFF": [b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"\xff"],
    "lone continuation": [b"\x80", b"\xbf"],
    "missing continuation": [b"\xe6\x9d", b"\xc3", b"\xf0\x9f\x98"],
}
PIECES = [1, 2, 3, 7]
BATCH = 1 << 20  # the reader's batch size


def text_of(alphabet, rng, most):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, most)))


def plain_table(rng, alphabet, rows, fields=None):
    """A table of plain cells: no TAB, no line end, no Ctrl-Z in a cell."""
    fields = fields or rng.randint(1, 5)
    lines = []
    for r in range(rows + 1):
        count = fields if r == 0 else rng.randint(0, fields + 1)
        lines.append("\t".join(text_of(alphabet, rng, 9) for _ in range(count)))
    ends = [rng.choice(["\n", "\r\n"]) for _ in lines]
    if rng.random() < 0.5:
        ends[-1] = ""
    return "".join(line + end for line, end in zip(lines, ends))


def quoted_table(rng, alphabet, rows):
    """Every header cell quoted; rows of quoted and plain cells."""
    fields = rng.randint(1, 4)
    inside = alphabet + ['"', "\t", "\n", "\r\n"]

    def q(text):
        return '"' + text.replace('"', '""') + '"'

    header = "\t".join(q(text_of(inside, rng, 6)) + rng.choice(["", "", " "])
                       for _ in range(fields))
    lines = [header]
    for _ in range(rows):
        cells = []
        for _ in range(rng.randint(1, fields + 1)):
            if rng.random() < 0.6:
                cells.append(q(text_of(inside, rng, 8)))
            else:
                cells.append(text_of([c for c in alphabet if c != '"'], rng, 8))
        lines.append("\t".join(cells))
    return "".join(line + rng.choice(["\n", "\r\n"]) for line in lines)


def partly_quoted_table(rng, alphabet, rows):
    """The first header cell quoted, another not: plain, quotes and all."""
    text = plain_table(rng, alphabet, rows, fields=rng.randint(2, 4))
    return '"' + text_of(ASCII[:-1], rng, 4) + '"\t' + text


def is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


# Bytes that the code page does not define read as the platform's converter
# says (U+FFFD from iconv, the code page's default character on Windows, a
# private-use character in some tables); Python's codecs need not agree.
# Such a stretch reads as ANY, which matches whatever the module shows
# there short of a TAB: the choice between UTF-8 and the code page shows in
# the rest of the text.
# Windows' converter takes a double-byte lead byte and the byte after it as
# one character even when that byte cannot end one (a TAB included): the
# module converts each line whole, so such a TAB is gone from the row.
ANY = "\uffff"
LEAD_BYTES = {"cp932": set(range(0x81, 0xA0)) | set(range(0xE0, 0xFD)),
              "cp936": set(range(0x81, 0xFF))}
codecs.register_error("tabulo-any", lambda error: (ANY, error.start + 1))
UNSURE = {"cp932": "\x80\uf8f0\uf8f1\uf8f2\uf8f3", "cp936": "\x80", "cp1252": "", "utf-8": ""}


def windows_any(error):
    data, at = error.object, error.start
    if data[at] in LEAD_BYTES.get(CODEC, ()) and at + 1 < len(data):
        return ANY, at + 2
    return ANY, at + 1


codecs.register_error("tabulo-any-windows", windows_any)
CODEC = "cp1252"
WINDOWS = False


def is_utf8_text(data):
    return is_utf8(data) and any(b >= 0x80 for b in data)


def decode(data, as_utf8, codec):
    """Bytes as the module reads them: UTF-8, or the code page's converter."""
    if as_utf8:
        return data.decode("utf-8")
    text = data.decode(codec, errors="tabulo-any-windows" if WINDOWS else "tabulo-any")
    if not WINDOWS:
        for unsure in UNSURE[codec]:
            text = text.replace(unsure, ANY)
    return text


def matches(got, want):
    if ANY not in want:
        return got == want
    pattern = "".join("[^\t]*" if c == ANY else re.escape(c) for c in want)
    return re.fullmatch(pattern, got) is not None


def first_line_quoted(text):
    """Every cell of the first line quoted, as the module decides it."""
    at = 0
    while True:
        if at >= len(text) or text[at] != '"':
            return False
        at += 1
        while True:
            close = text.find('"', at)
            if close < 0:
                return False
            at = close + 1
            if at < len(text) and text[at] == '"':
                at += 1
                continue
            break
        while True:
            if at >= len(text) or text[at] in "\n\x1a":
                return True
            ch = text[at]
            at += 1
            if ch == "\t":
                break
            if ch not in " \r\x0b\x0c":
                return False


def expected_table(data, codec):
    as_utf8 = is_utf8_text(data)
    # The module decides on the bytes: quotes, TABs and line ends are ASCII.
    if first_line_quoted(data.decode("latin-1")):
        text = decode(data, as_utf8, codec)
        stop = text.find("\x1a")
        return quoted.oracle(text, None if stop < 0 else stop)
    # Plain lines, each converted on its own as the module does.
    data = data.split(b"\x1a")[0]
    if data.endswith(b"\n"):
        data = data[:-1]
    lines = data.split(b"\n") if data else []
    lines = [decode(line[:-1] if line.endswith(b"\r") else line, as_utf8, codec) for line in lines]
    if not lines:
        return [], []
    header = [c.strip(TRIM) for c in lines[0].split("\t")] if lines[0] else []
    rows = []
    for line in lines[1:]:
        cells = [c.strip(TRIM) for c in line.split("\t")] if line else []
        cells = cells[: len(header)]
        rows.append(cells + [""] * (len(header) - len(cells)))
    return header, rows


def encoded(text, encoding):
    return text.encode("ascii" if encoding == "ascii" else encoding)


def with_fault(data, rng, where):
    """`data` with one ill-formed sequence put at `where` (a byte offset, or
    'end' for one cut by the end of the file)."""
    kind = rng.choice(sorted(ILL_FORMED))
    if where == "end":
        return data + rng.choice([b"\xe6\x9d", b"\xc3", b"\xf0\x9f\x98"]), "cut at the end"
    # Never inside a character, a TAB or a line end.
    while where < len(data) and (data[where] & 0xC0 == 0x80 or data[where] in b"\t\r\n"):
        where += 1
    return data[:where] + rng.choice(ILL_FORMED[kind]) + data[where:], kind


def small_cases(rng, codec, count):
    """(name, bytes) of small files of every kind."""
    cases = []
    native = {"utf-8": "cp1252"}.get(codec, codec)  # code-page text for a UTF-8 charset
    for n in range(count):
        kind = n % 7
        rows = rng.randint(0, 8)
        if kind == 0:
            cases.append(("ascii", encoded(plain_table(rng, ASCII, rows), "ascii")))
        elif kind == 1:
            cases.append(("utf-8", encoded(plain_table(rng, ALPHABETS["utf-8"], rows), "utf-8")))
        elif kind == 2:
            cases.append((native, encoded(plain_table(rng, ALPHABETS[native], rows), native)))
        elif kind == 3:
            other = rng.choice(["cp1252", "cp932", "cp936"])
            cases.append((other, encoded(plain_table(rng, ALPHABETS[other], rows), other)))
        elif kind == 4:
            data = encoded(plain_table(rng, ALPHABETS["utf-8"], rows), "utf-8")
            header_end = data.find(b"\n")
            where = rng.choice(["first line", "anywhere", "end"])
            at = {"first line": rng.randint(0, max(0, header_end if header_end >= 0 else len(data))),
                  "anywhere": rng.randint(0, len(data)), "end": "end"}[where]
            data, fault = with_fault(data, rng, at)
            cases.append((f"utf-8, {fault} ({where})", data))
        elif kind == 5:
            encoding = rng.choice(["ascii", "utf-8", native])
            cases.append((f"quoted {encoding}",
                          encoded(quoted_table(rng, ALPHABETS[encoding], rows), encoding)))
        else:
            encoding = rng.choice(["ascii", "utf-8", native])
            cases.append((f"partly quoted {encoding}",
                          encoded(partly_quoted_table(rng, ALPHABETS[encoding], rows), encoding)))
    # The rare files that read as UTF-8 although saved in a code page: a
    # code page 932 file of half-width katakana only, bytes C3 BD.
    cases.append(("cp932 katakana that is UTF-8", "Name\n\uff83\uff7d\n".encode("cp932")))
    return cases


def large_cases(rng, codec, count):
    """Files of several batches, the fault (or the first byte above 0x7F) at
    the places where the reader's and the parsing threads' work meet."""
    native = {"utf-8": "cp1252"}.get(codec, codec)
    ascii_line = "\t".join(["word"] * 6)

    def body(size, alphabet):
        parts = ["ID\tTitle\tPrice\n"]
        total = 0
        while total < size:
            line = f"{total}\t{text_of(alphabet, rng, 30)}\t{rng.randint(0, 999)}.5\n"
            parts.append(line)
            total += len(line)
        return "".join(parts)

    cases = []
    for n in range(count):
        kind = n % 4
        if kind == 0:
            # UTF-8 throughout, one fault at a batch boundary, in the
            # helper's share, or at the very end.
            data = encoded(body(3 * BATCH + BATCH // 2, ALPHABETS["utf-8"]), "utf-8")
            where = [BATCH - 3, BATCH + 7, 2 * BATCH + BATCH // 3, "end"][(n // 4) % 4]
            data, fault = with_fault(data, rng, where)
            cases.append((f"large utf-8, {fault} at {where}", data))
        elif kind == 1:
            # ASCII for megabytes, then a line that crosses a batch boundary
            # holding the first non-ASCII text, well-formed or not.
            head = body(2 * BATCH - 40, ASCII).encode("ascii")
            line = (ascii_line + "\t" + "\u00e9\u6771" * 30 + "\n").encode("utf-8")
            tail = body(BATCH, ALPHABETS["utf-8"]).encode("utf-8").split(b"\n", 1)[1]
            data = head + line + tail
            if n % 8 == 5:
                data, fault = with_fault(data, rng, len(data) - 100)
                cases.append((f"late utf-8, {fault} near the end", data))
            else:
                cases.append(("late utf-8", data))
        elif kind == 2:
            # Code-page text whose first characters happen to be well-formed
            # UTF-8 (é saved as 1252's Ã©), and not the rest: read again.
            text = body(3 * BATCH, ASCII) + "x\t\u00c3\u00a9\t1\n" + body(BATCH, ALPHABETS["cp1252"])
            cases.append(("large cp1252 that starts as UTF-8", text.encode("cp1252")))
        else:
            cases.append((f"large {native}", encoded(body(3 * BATCH, ALPHABETS[native]), native)))
    return cases


def run(command, module, directory, cases, windows_paths):
    """Loads every (path, pieces, one_empty_row) case in one shell; returns
    each one's output. The shell prints nothing for an empty result, which a
    browse of one empty row is."""
    def shell_path(path):
        return "Z:" + path.replace("/", "\\") if windows_paths else path

    script = []
    for path, pieces, _ in cases:
        script.append(f"testReadPieces {pieces}")
        script.append(f"load {shell_path(path)}")
        script.append("rowCount")
        script.append("fields")
        script.append("browse 0 100000000")
    script_path = os.path.join(directory, "script.tsh")
    with open(script_path, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    out = subprocess.run(command + ["--module", module, "--raw", "--bail", "-f",
                                    shell_path(script_path)], capture_output=True, check=False)
    if out.returncode != 0:
        sys.exit(f"the shell failed ({out.returncode}): {out.stderr.decode(errors='replace')}")
    lines = out.stdout.decode("utf-8").replace("\r\n", "\n").split("\n")
    results = []
    at = 0
    for path, pieces, one_empty_row in cases:
        try:
            count = int(lines[at])
        except (ValueError, IndexError):
            sys.exit(f"the output lost its shape at {os.path.basename(path)}, pieces {pieces}")
        if count == 1 and one_empty_row:
            results.append((lines[at + 1], [""]))
            at += 2
            continue
        results.append((lines[at + 1], lines[at + 2: at + 2 + count]))
        at += 2 + count
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shell")
    parser.add_argument("module")
    parser.add_argument("codec", choices=["utf-8", "cp1252", "cp932", "cp936"])
    parser.add_argument("--run", default="")
    parser.add_argument("--windows-paths", action="store_true")
    parser.add_argument("--files", type=int, default=700)
    parser.add_argument("--large", type=int, default=16)
    args = parser.parse_args()
    global CODEC, WINDOWS
    CODEC, WINDOWS = args.codec, args.windows_paths
    rng = random.Random(int(os.environ.get("TABULO_ORACLE_SEED", "36")))
    command = shlex.split(args.run) + [args.shell]
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        files = small_cases(rng, args.codec, args.files) + large_cases(rng, args.codec, args.large)
        cases, expected = [], []
        for n, (name, data) in enumerate(files):
            path = os.path.join(directory, f"t{n}.tsv")
            with open(path, "wb") as f:
                f.write(data)
            header, rows = expected_table(data, args.codec)
            for pieces in ([0] if len(data) > BATCH else [0, PIECES[n % 4]]):
                cases.append((path, pieces, rows in ([[]], [[""]])))
                expected.append((name, data, "\t".join(header), ["\t".join(r) for r in rows]))
        results = run(command, args.module, directory, cases, args.windows_paths)
        for (path, pieces, _), (header, rows), (name, data, want_header, want_rows) in zip(
                cases, results, expected):
            if not (matches(header, want_header) and len(rows) == len(want_rows)
                    and all(matches(g, w) for g, w in zip(rows, want_rows))):
                failures += 1
                if failures <= 5:
                    shown = data if len(data) < 300 else data[:120] + b"..."
                    print(f"MISMATCH {os.path.basename(path)} ({name}, pieces {pieces}): {shown!r}")
                    print(f"  header {header!r}\n  want   {want_header!r}")
                    for i, (got, want) in enumerate(zip(rows + [None] * 99, want_rows + [None] * 99)):
                        if got is None or want is None or not matches(got, want):
                            print(f"  row {i}: {got!r}\n  want   {want!r}")
                            break
    print(f"unmarked files ({args.codec}): {len(cases)} loads of {len(files)} files, "
          f"{failures} differ from Python's codecs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
