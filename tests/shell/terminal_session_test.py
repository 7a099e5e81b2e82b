#!/usr/bin/env python3
"""tabulo-shell under a pseudo-terminal, as a person uses it: Ctrl-C clears
the line at the prompt, stops waiting for a running request and stops a
long print, the session goes on, events of asynchronous requests print
above the line being typed, folders and monikers complete, cell text with
control characters reaches the terminal in visible forms, and Ctrl-D leaves
with status 0 and the history saved, without waiting for requests that
have ended. The history goes to the account's home from the account
database, whatever HOME says, and replaces a link planted at its name
rather than writing through it (the account's own history is put back
afterwards).

    terminal_session_test.py SHELL TEST_MODULE
"""
import os
import pty
import select
import signal
import sys
import tempfile
import time

shell, module = sys.argv[1], sys.argv[2]
home = tempfile.mkdtemp(prefix="tabulo-pty-")
table = os.path.join(home, "controls.tsv")
big = os.path.join(home, "big.tsv")
with open(table, "wb") as f:
    f.write(b"Name\tNote\nRed\x1b[31m\tback\x08space\n")

import atexit
import pwd
account_home = pwd.getpwuid(os.geteuid()).pw_dir
history = os.path.join(account_home, ".tabulo_history")
kept_history = None
if os.path.lexists(history):
    kept_history = history + ".kept-by-test-%d" % os.getpid()
    os.rename(history, kept_history)
canary = os.path.join(home, "canary")
with open(canary, "w") as f:
    f.write("not a history\n")
os.chmod(canary, 0o644)
os.symlink(canary, history)


def restore_history():
    if os.getpid() != test_pid:
        return
    if os.path.lexists(history):
        os.remove(history)
    if kept_history is not None:
        os.rename(kept_history, history)


test_pid = os.getpid()
atexit.register(restore_history)


pid, fd = pty.fork()
if pid == 0:
    os.environ["HOME"] = home
    os.environ["TERM"] = "xterm"
    os.execv(shell, [shell, "--module", module])

output = b""


def expect(text, limit=15.0):
    """Reads until `text` appeared in the output since the last expect."""
    global output
    end = time.time() + limit
    while text.encode() not in output:
        if time.time() > end:
            sys.exit("terminal_session_test: waited for %r; the terminal shows:\n%s" % (text, output.decode(errors="replace")))
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                output += os.read(fd, 4096)
            except OSError:
                break
    taken = output[: output.index(text.encode()) + len(text)]
    if os.environ.get("PTY_DEBUG"): print(repr(taken))
    output = output[len(taken):]
    return taken.decode(errors="replace")


def send(data):
    os.write(fd, data.encode() if isinstance(data, str) else data)


# Never hang the build: the whole session has two minutes.
def give_up(signum, frame):
    os.kill(pid, signal.SIGKILL)
    sys.exit("terminal_session_test: timed out; the terminal shows:\n%s" % output.decode(errors="replace"))


signal.signal(signal.SIGALRM, give_up)
signal.alarm(120)

failures = []
expect("t> ")
# Ctrl-C at the prompt drops what was typed.
send("rowCo")
expect("rowCo")
send(b"\x03")
expect("^C")
expect("t> ")
send("rowCount\r")
if "0" not in expect("t> "):
    failures.append("rowCount after Ctrl-C at the prompt")

# Ctrl-C while a request runs: the shell stops waiting and goes on.
started = time.time()
send("testEcho millis=4000\r")
time.sleep(0.5)
send(b"\x03")
said = expect("t> ")
if "stopped waiting" not in said or time.time() - started > 3.5:
    failures.append("Ctrl-C during a request: %r" % said)
send("rowCount\r")
expect("t> ")

# An event that arrives while a line is typed prints above it, and the
# line comes back as it was.
send(".async on\r")
expect("t> ")
send("testEcho millis=1500\r")
expect("t> ")
send("rowCo")
said = expect("rc#1: 7")
if "\r\x1b[K" not in said:
    failures.append("an event while typing was written into the line: %r" % said)
expect("t> rowCo")
send("unt\r")
expect("rc#2: 0")
send(".async off\r")
expect("t> ")

# A folder completes with '/', and the file inside it after that.
send("load examp\t")
expect("les/")  # the editor writes only what the completion adds
send("books.t\t")
expect("sv")
send("\r")
if "320 rows" not in expect("t> "):
    failures.append("completing a path")

# A path completes with a moniker, and inside the moniker's folder.
send(".moniker %ex% examples\r")
expect("t> ")
send("load %e\t")
expect("x%/")
send("boo\t")
expect("ks.tsv")
send("\r")
if "320 rows" not in expect("t> "):
    failures.append("completing a path through a moniker")

# Ctrl-C while a long result prints stops it, without the footer. The test
# stops reading once rows come, so the shell waits on the full terminal
# when the Ctrl-C arrives.
with open(big, "w") as f:
    f.write("Name\tNote\n")
    for i in range(60000):
        f.write("row %d\tsome text to fill the line\n" % i)
send("load %s; maxRows 60000\r" % big)
expect("t> ")
send("browse 0 60000\r")
expect("row 1")
time.sleep(0.5)
send(b"\x03")
said = expect("t> ")
if "output stopped" not in said or "rows: 0-59999" in said:
    failures.append("Ctrl-C while rows print: %r" % said[-300:])

# Control characters in cells are shown, never sent.
send("load %s\r" % table)
expect("t> ")
send("browse\r")
said = expect("t> ")
if "\x1b[31m" in said or "\x08" in said or "Red^[[31m" not in said or "back^Hspace" not in said:
    failures.append("control characters in a table: %r" % said)

# Ctrl-D leaves once the interrupted request is done, with status 0. The
# line editor sets the terminal up only after it has drawn the prompt; a
# Ctrl-D in that instant is the terminal's own (a person is never that
# quick), so the test gives it a moment, and presses again if need be.
# By now the interrupted request has long ended: leaving does not wait.
while time.time() - started < 5:
    time.sleep(0.1)
status = None
for attempt in range(3):
    time.sleep(0.5)
    send(b"\x04")
    end = time.time() + 10
    while time.time() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.1)
    else:
        continue
    break
else:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    sys.exit("terminal_session_test: Ctrl-D did not end the shell; the terminal shows:\n%r" % (output + os.read(fd, 65536) if select.select([fd], [], [], 0.5)[0] else output))
if os.WEXITSTATUS(status) != 0:
    failures.append("exit status %d" % os.WEXITSTATUS(status))
while select.select([fd], [], [], 0.2)[0]:
    try:
        output += os.read(fd, 65536)
    except OSError:
        break
if b"waiting for" in output:
    failures.append("leaving waited for a request that had ended: %r" % output[-200:])
if os.path.islink(history) or not os.path.exists(history) or \
        "testEcho" not in open(history, errors="replace").read():
    failures.append("history not saved in place of the link at %s" % history)
elif os.stat(history).st_mode & 0o777 != 0o600:
    failures.append("history saved with mode %o" % (os.stat(history).st_mode & 0o777))
if open(canary).read() != "not a history\n" or os.stat(canary).st_mode & 0o777 != 0o644:
    failures.append("the history was written through the link")
if os.path.exists(os.path.join(home, ".tabulo_history")):
    failures.append("the history followed HOME")

if failures:
    sys.exit("terminal_session_test: " + "; ".join(failures))
print("terminal_session_test: ok")
