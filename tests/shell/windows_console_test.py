#!/usr/bin/env python3
"""tabulo-shell.exe at a Windows console, under Wine in a pseudo-terminal, as
a person uses it: Ctrl-C at the prompt drops the line and the session goes
on, the console's history recalls a line, Tab completes a command and a
field name, and .quit leaves with status 0.

    windows_console_test.py WINE_LOADER SHELL_EXE

Run from the repository's root (the session loads examples/books.tsv), with
WINEPREFIX set, inside a virtual display (xvfb-run).
"""
import os
import pty
import select
import signal
import sys
import time

loader, shell = sys.argv[1], sys.argv[2]


def start():
    """The shell in a new pseudo-terminal: its process and the terminal."""
    child, terminal = pty.fork()
    if child == 0:
        os.environ["TERM"] = "xterm"
        os.execv(loader, [loader, shell])
    return child, terminal


pid, fd = start()
output = b""
transcript = b""  # everything the console showed, for a failure's message


class ConsoleClosed(Exception):
    """The terminal closed before the text came: the shell's process is gone."""


def expect(text, limit=60.0):
    """Reads until `text` appeared in the output since the last expect."""
    global output, transcript
    end = time.time() + limit
    while text.encode() not in output:
        if time.time() > end:
            sys.exit("windows_console_test: waited for %r; the console shows:\n%s\n"
                     "the whole session: %r" % (text, output.decode(errors="replace"), transcript))
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                raise ConsoleClosed(text)
            output += chunk
            transcript += chunk
            # Wine hides and shows the cursor around each change: not text.
            output = output.replace(b"\x1b[?25l", b"").replace(b"\x1b[?25h", b"")
    output = output[output.index(text.encode()) + len(text):]


def send(data):
    os.write(fd, data.encode())


def give_up(signum, frame):
    os.kill(pid, signal.SIGKILL)
    sys.exit("windows_console_test: timed out; the console shows:\n%s" % output.decode(errors="replace"))


signal.signal(signal.SIGALRM, give_up)
signal.alarm(180)

# A Wine console draws the prompt's blank as a cursor move: wait for "t>".
try:
    expect("Type .help")
except ConsoleClosed:
    # Wine, starting its console in a fresh prefix, has closed the terminal
    # before the shell wrote a line (seen once, in a fresh-clone run of the
    # whole test suite): that is the console's start, not the shell's;
    # start it once more. A second such start fails the test.
    _, status = os.waitpid(pid, 0)
    sys.stderr.write("windows_console_test: the console closed before the shell's first line "
                     "(status %d, it showed %r); starting it again\n" % (status, transcript))
    os.close(fd)
    pid, fd = start()
    output = b""
    expect("Type .help")
expect("t>")
send("rowCo")
expect("rowCo")
send("\x03")  # Ctrl-C: the line is dropped, a new prompt comes
expect("^C")
try:
    expect("t>", 10.0)
except SystemExit:
    # Wine's console sometimes (about 1 run in 25 here) delivers the Ctrl-C
    # event but finishes the pending read only when the next key arrives,
    # even the Enter that the shell's handler puts into the input for that:
    # the next key, as a person would press it, ends it; the shell must
    # still drop the line and give a new prompt.
    send("\r")
    expect("^C")
    expect("t>")
# Wine may deliver the console's Ctrl-C event a moment after the key, and
# what is typed before it arrives is dropped with it: type as a person would.
time.sleep(1.0)
send("rowCount\r")  # nothing of "rowCo" is left before it
expect("rowCount")
expect("\n0\r")
send("load examples/books.tsv\r")
expect("320 rows")
send("\x1b[A\r")  # the console's history: the line before, again
expect("load examples/books.tsv")
expect("320 rows")
send("addPat\t")  # Tab completes the command ...
expect("addPattern")
send("Tit\t")  # ... and a field name of the table
expect("Title")
send("*harbor*\r")
send("find\r")
send("found\r")
expect("\n7\r")
send(".quit\r")
_, status = os.waitpid(pid, 0)
if os.WEXITSTATUS(status) != 0:
    sys.exit("windows_console_test: the shell left with status %d" % os.WEXITSTATUS(status))
print("windows_console_test: ok")
