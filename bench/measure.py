#!/usr/bin/env python3
"""Runs a command and samples the summed resident memory of it and all its
descendants every 50 ms; writes "<wall seconds> <peak bytes>" to the first
argument's file and exits with the command's status.
usage: measure.py RESULT_FILE COMMAND [ARG ...]"""
import os, subprocess, sys, time

PAGE = os.sysconf("SC_PAGE_SIZE")


def tree_rss(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, ValueError):
            pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/statm") as f:
                total += int(f.read().split()[1]) * PAGE
        except (OSError, ValueError):
            pass
        todo.extend(children.get(pid, []))
    return total


start = time.monotonic()
child = subprocess.Popen(sys.argv[2:])
peak = 0
while child.poll() is None:
    peak = max(peak, tree_rss(child.pid))
    time.sleep(0.05)
wall = time.monotonic() - start
with open(sys.argv[1], "w") as f:
    f.write(f"{wall:.3f} {peak}\n")
sys.exit(child.returncode)
