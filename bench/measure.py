#!/usr/bin/env python3
"""Runs a command and samples the memory of it and all its descendants every
50 ms, summed two ways: resident (each process's own count, so libraries
mapped by several processes count once per process) and proportional (a page
shared by n processes counts 1/n in each, so the sum is what the machine
holds). Writes "<wall seconds> <peak resident bytes> <peak proportional bytes>"
to the first argument's file and exits with the command's status.
usage: measure.py RESULT_FILE COMMAND [ARG ...]"""
import os, subprocess, sys, time

PAGE = os.sysconf("SC_PAGE_SIZE")


def proportional(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1]) * 1024
    return 0


def tree_memory(root):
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
    rss, pss, todo = 0, 0, [root]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/statm") as f:
                own = int(f.read().split()[1]) * PAGE
            pss += proportional(pid)
            rss += own
        except (OSError, ValueError):
            pass
        todo.extend(children.get(pid, []))
    return rss, pss


start = time.monotonic()
child = subprocess.Popen(sys.argv[2:])
peak_rss = peak_pss = 0
while child.poll() is None:
    rss, pss = tree_memory(child.pid)
    peak_rss, peak_pss = max(peak_rss, rss), max(peak_pss, pss)
    time.sleep(0.05)
wall = time.monotonic() - start
with open(sys.argv[1], "w") as f:
    f.write(f"{wall:.3f} {peak_rss} {peak_pss}\n")
sys.exit(child.returncode)
