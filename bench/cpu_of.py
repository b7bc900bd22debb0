#!/usr/bin/env python3
"""cpu_of.py OUT COMMAND...: runs COMMAND (on this terminal, if any) and writes
"USER_SECONDS SYSTEM_SECONDS WALL_SECONDS STATUS" of it to OUT."""
import os
import sys
import time

out, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execvp(command[0], command)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
with open(out + ".tmp", "w") as f:
    f.write("%.3f %.3f %.3f %d\n" % (usage.ru_utime, usage.ru_stime, wall, os.waitstatus_to_exitcode(status)))
os.rename(out + ".tmp", out)
