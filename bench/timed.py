#!/usr/bin/env python3
"""Runs a command and writes its wall time, user and system CPU seconds and peak memory (KB) to a
file, as `/usr/bin/time -f '%e %U %S %M'` would, but to the tenth of a millisecond: runs of a
tenth of a second are what the whole-run benchmarks compare.

    python3 bench/timed.py OUT COMMAND [ARGUMENT]...
"""
import resource
import subprocess
import sys
import time

out = sys.argv[1]
start = time.perf_counter()
status = subprocess.call(sys.argv[2:])
wall = time.perf_counter() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(out, "w") as file:
    file.write(f"{wall:.4f} {usage.ru_utime:.4f} {usage.ru_stime:.4f} {usage.ru_maxrss}\n")
sys.exit(status)
