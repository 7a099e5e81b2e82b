#!/usr/bin/env python3
"""Checks the includes of host/ (the reference host and the shell):

- system headers (any <name.h>, <sys/...>) only in the shell terminal's
  platform files, host/shell/posix/ and host/shell/windows/; C++ standard
  headers and, in tests, gtest are fine everywhere;
- no circle: a file and its header form one unit (x.cc with x.h), and no
  unit reaches itself through the units whose headers it includes.

Usage: scripts/check-host-includes.py [HOST_ROOT]   (default: host)
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                    pathlib.Path(__file__).resolve().parent.parent / "host")
repo = root.parent
platform_folders = {root / "shell" / "posix", root / "shell" / "windows"}
system = re.compile(r'^\s*#\s*include\s*<([^>]+\.h|sys/[^>]+)>')
local = re.compile(r'^\s*#\s*include\s*"(host/[^"]+)"')

problems = []
edges = {}
for path in sorted(root.rglob("*")):
    if path.suffix not in (".h", ".cc"):
        continue
    unit = path.with_suffix("").relative_to(repo).as_posix()
    # A platform file that implements a contract header of the folder above
    # (shell/posix/terminal.cc for shell/terminal.h) belongs to its unit.
    if path.parent in platform_folders and (path.parent.parent / (path.stem + ".h")).exists():
        unit = (path.parent.parent / path.stem).relative_to(repo).as_posix()
    test = path.stem.endswith("_test")
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        found = system.match(line)
        if found and path.parent not in platform_folders and not (test and found.group(1).startswith("gtest/")):
            problems.append(f"{path.relative_to(repo)}:{number}: includes <{found.group(1)}>, a system header")
        found = local.match(line)
        if found:
            target = found.group(1).rsplit(".", 1)[0]
            if target != unit:
                edges.setdefault(unit, set()).add(target)

# A depth-first walk; a unit met again while it is on the path closes a circle.
state = {}
def walk(unit, path):
    state[unit] = "open"
    for target in sorted(edges.get(unit, ())):
        if state.get(target) == "open":
            circle = path[path.index(target):] + [target]
            problems.append("include circle: " + " -> ".join(circle))
        elif target not in state:
            walk(target, path + [target])
    state[unit] = "done"

for unit in sorted(edges):
    if unit not in state:
        walk(unit, [unit])

for problem in problems:
    print("check-host-includes: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
