#!/usr/bin/env python3
"""Loads of one table by several builds of the module, side by side.

Each round runs every module once, in turn, in a fresh shell process that
loads the table LOADS times (the first load finds fresh memory, the rest
reuse the table before). Prints, per module, the minimum and the median over
the rounds of the wall time and of the processor time (user and system,
every thread) per load. On this shared virtual machine the speed drifts by
up to a third within minutes, so only modules measured in the same run
compare, and a change of a few per cent shows in the minimum and in the
processor time before it shows in one median.

    bench/alternate_loads.py TABLE ROUNDS MODULE...

Environment: LOADS (default 10), SHELL_PROGRAM (default
build/bench/tabulo-shell).
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def main():
    table, rounds, modules = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    loads = int(os.environ.get("LOADS", "10"))
    shell = os.environ.get("SHELL_PROGRAM", "build/bench/tabulo-shell")
    script = "".join(f"load {table}; " for _ in range(loads)) + "rowCount"
    walls = {module: [] for module in modules}
    processor = {module: [] for module in modules}
    for _ in range(rounds):
        for module in modules:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            subprocess.run([shell, "--module", module, "--raw", "-c", script],
                           check=True, stdout=subprocess.DEVNULL)
            wall = time.monotonic() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            walls[module].append(wall * 1000 / loads)
            processor[module].append(used * 1000 / loads)
    for module in modules:
        wall, cpu = walls[module], processor[module]
        print(f"{module}: wall min {min(wall):.1f} median {statistics.median(wall):.1f} ms, "
              f"processor min {min(cpu):.1f} median {statistics.median(cpu):.1f} ms per load")


if __name__ == "__main__":
    main()
