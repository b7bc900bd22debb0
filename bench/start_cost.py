#!/usr/bin/env python3
"""What a run costs before it does anything: the start of the program.

For each build given (the first is this tree's build/palwave, then each
--before OTHER_PALWAVE), one after the other:
  - the CPU time (user + system, of the process) of a run that stops at
    once: `--display=none --time=12:00:00 --limit=0.001 D`, median of --runs;
  - the same for `--version`;
  - `--display=none --time=12:00:00 D120`, machine time over wall time,
    process start included (median of --long-runs);
  - the shared objects loaded at start (the dynamic loader's own list,
    LD_TRACE_LOADED_OBJECTS, the kernel's vDSO left out).

    bench/start_cost.py [--runs 40] [--long-runs 5] [--before OTHER/palwave]...
                        [--before-commit REV]... [--markdown]

--before-commit REV builds the tree of that commit (git archive, then
`make build` in a temporary folder) and measures its program beside.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import readme_table
from bench_tools import build_commit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHORT = ['--display=none', '--time=12:00:00', '--limit=0.001', 'D']


def cpu_ms(command):
    """CPU of one run of `command` in ms, from the kernel's account of it."""
    with open(os.devnull, 'w') as null:
        child = subprocess.Popen(command, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return 1000 * (usage.ru_utime + usage.ru_stime), child.returncode


def libraries(program):
    env = dict(os.environ, LD_TRACE_LOADED_OBJECTS='1')
    out = subprocess.run([program], env=env, capture_output=True, text=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip() and 'linux-vdso' not in line]


def speed(program, work):
    """Machine time over wall time of a D120 run, start included."""
    state = os.path.join(work, 'state.json')
    t0 = time.monotonic()
    subprocess.run([program, '--display=none', '--time=12:00:00', '--state=' + state, 'D120'], check=True,
                   stdout=subprocess.DEVNULL)
    wall = time.monotonic() - t0
    with open(state) as f:
        machine_us = json.load(f)['t']
    return machine_us / 1e6 / wall


def measure(program, args, work):
    short = []
    for _ in range(args.runs):
        ms, status = cpu_ms([program] + SHORT)
        if status != 124:
            sys.exit('start_cost: %s %s ended with status %d, not 124' % (program, ' '.join(SHORT), status))
        short.append(ms)
    version = [cpu_ms([program, '--version'])[0] for _ in range(args.runs)]
    return {'short': statistics.median(short), 'short_min': min(short), 'version': statistics.median(version),
            'speed': statistics.median(speed(program, work) for _ in range(args.long_runs)),
            'libraries': libraries(program)}


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--program', default=os.path.join(ROOT, 'build/palwave'))
    p.add_argument('--before', action='append', default=[])
    p.add_argument('--before-commit', action='append', default=[])
    p.add_argument('--runs', type=int, default=40)
    p.add_argument('--long-runs', type=int, default=5)
    p.add_argument('--markdown', action='store_true')
    args = p.parse_args()
    builds = [('this build', args.program)] + [('before: ' + b, b) for b in args.before]
    results = []
    with tempfile.TemporaryDirectory() as work:
        for rev in args.before_commit:
            builds.append(build_commit(rev, work))
        for name, program in builds:
            if not os.access(program, os.X_OK):
                sys.exit('start_cost: %s is missing (make build)' % program)
            results.append((name, measure(os.path.abspath(program), args, work)))
    header = ['build', '`--limit=0.001 D`: CPU, median (least)', '`--version`: CPU', '`D120`: x real time',
              'libraries loaded at start']
    rows = [[name, '%.1f ms (%.1f)' % (r['short'], r['short_min']), '%.1f ms' % r['version'],
             '%.0f x' % r['speed'], len(r['libraries'])] for name, r in results]
    if args.markdown:
        print(readme_table.table(header, rows))
        print()
        print('Medians of %d runs (%d for D120), one build after the other. The goals: at most 8 ms, at least '
              '4000 x.' % (args.runs, args.long_runs))
    else:
        for name, r in results:
            print('%-40s short %.1f ms (least %.1f), --version %.1f ms, D120 %.0f x real time, %d libraries' %
                  (name, r['short'], r['short_min'], r['version'], r['speed'], len(r['libraries'])))


if __name__ == '__main__':
    main()
