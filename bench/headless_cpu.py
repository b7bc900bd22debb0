#!/usr/bin/env python3
"""The display none with the real clock, side by side with its floor and peer.

Starts, all at once: the program (`--display=none --clock=real D`), and
with --before a second build of it; the least a process can do that wakes
once per retrace (bench/retrace_sleep.c, built here with cc: one sleep and
one wake a retrace, nothing else); and DOSBox running our own PALWAVE.COM
with no display. After the start-up it reads each one's CPU time
(/proc/PID/task/*/schedstat) and voluntary context switches over the span,
and prints the medians of the rounds and the ratios to DOSBox.

    bench/headless_cpu.py [--seconds 20] [--warmup 5] [--rounds 5]
                          [--program build/palwave] [--before OTHER_PALWAVE]
                          [--com build-dos/PALWAVE.COM] [--cpu N]

--cpu N pins every process to CPU N, so that all meet the same neighbours
(the figures are then those of a shared core; without it the scheduler
places them).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import display_cpu

RETRACES_PER_SECOND = 25175000 / (800 * 449)


def start(command, env, cpu):
    if cpu is not None:
        command = ['taskset', '-c', str(cpu)] + command
    return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def one_round(args, sleeper, work):
    env = display_cpu.quiet_env()
    procs = {'program': start([args.program, '--display=none', '--clock=real', 'D'], env, args.cpu)}
    if args.before:
        procs['before'] = start([args.before, '--display=none', '--clock=real', 'D'], env, args.cpu)
    procs['floor'] = start([sleeper], env, args.cpu)
    folder = display_cpu.dosbox_config(work, args.com, False)
    procs['dosbox'] = start(['dosbox', '-conf', folder + '/dosbox.conf'],
                            display_cpu.quiet_env(SDL_VIDEODRIVER='dummy', HOME=folder + '/home'), args.cpu)
    try:
        time.sleep(args.warmup)
        pids = {k: display_cpu.descendants(p.pid) for k, p in procs.items()}
        before = {k: display_cpu.Sample(v) for k, v in pids.items()}
        t0 = time.monotonic()
        time.sleep(args.seconds)
        after = {k: display_cpu.Sample(v) for k, v in pids.items()}
        span = time.monotonic() - t0
        out = {}
        for k in procs:
            out[k] = {'cpu': 100 * (after[k].cpu - before[k].cpu) / span,
                      'wakes': (after[k].wakes - before[k].wakes) / span / RETRACES_PER_SECOND,
                      'alive': procs[k].poll() is None}
        return out
    finally:
        for p in procs.values():
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def markdown(args, rounds):
    import readme_table
    med = lambda key, field: statistics.median(r[key][field] for r in rounds)
    dosbox, floor = med('dosbox', 'cpu'), med('floor', 'cpu')
    per_retrace = lambda cpu: (cpu - floor) / 100 / RETRACES_PER_SECOND * 1e6
    names = [('program', 'the program'), ('before', 'the program before'), ('floor', 'one sleep a retrace, nothing else'),
             ('dosbox', 'DOSBox, no display')]
    rows = []
    for key, title in names:
        if key not in rounds[0]:
            continue
        cpu = med(key, 'cpu')
        above = '%.1f us' % per_retrace(cpu) if key in ('program', 'before') else (
            '(%.1f us itself)' % (floor / 100 / RETRACES_PER_SECOND * 1e6) if key == 'floor' else '')
        rows.append([title, '%.3f' % cpu, '%.2f' % med(key, 'wakes'), '%.3f' % (cpu / dosbox), above])
    print(readme_table.table(['process', 'CPU, % of one core', 'wakes a retrace', 'x DOSBox (goal 0.03 x)',
                              'above the floor, a retrace'], rows))
    print('\n%.0f s measured after %.0f s of start-up, medians of %d rounds, all at once.' %
          (args.seconds, args.warmup, args.rounds))
    dead = sorted({k for r in rounds for k, v in r.items() if not v['alive']})
    if dead:
        print('\nEnded before the measurement did (figures incomplete): ' + ', '.join(dead))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--seconds', type=float, default=20)
    p.add_argument('--warmup', type=float, default=5)
    p.add_argument('--rounds', type=int, default=5)
    p.add_argument('--program', default=os.path.join(root, 'build/palwave'))
    p.add_argument('--before', default=None)
    p.add_argument('--com', default=os.path.join(root, 'build-dos/PALWAVE.COM'))
    p.add_argument('--cpu', type=int, default=None)
    p.add_argument('--markdown', action='store_true')
    args = p.parse_args()
    for f in [args.program, args.com] + ([args.before] if args.before else []):
        if not os.path.exists(f):
            sys.exit('headless_cpu: %s is missing (make build dos)' % f)
    for tool in ['cc', 'dosbox'] + (['taskset'] if args.cpu is not None else []):
        if not shutil.which(tool):
            sys.exit('headless_cpu: %s is not installed (tools/install-deps deps/*.txt)' % tool)
    args.program = os.path.abspath(args.program)
    args.com = os.path.abspath(args.com)
    if args.before:
        args.before = os.path.abspath(args.before)
    rounds = []
    with tempfile.TemporaryDirectory() as work:
        sleeper = os.path.join(work, 'retrace-sleep')
        subprocess.run(['cc', '-O2', '-o', sleeper, os.path.join(root, 'bench/retrace_sleep.c')], check=True)
        for _ in range(args.rounds):
            rounds.append(one_round(args, sleeper, work))
    if args.markdown:
        markdown(args, rounds)
        return
    with open('/proc/loadavg') as f:
        load = ' '.join(f.read().split()[:3])
    print('No display, real clock: %.0f s measured after %.0f s of start-up, median of %d round(s), all at once%s; '
          '%d cores, load %s, %s' % (args.seconds, args.warmup, args.rounds,
                                     ', pinned to CPU %d' % args.cpu if args.cpu is not None else '',
                                     os.cpu_count(), load, time.strftime('%Y-%m-%d %H:%M')))
    print('CPU as % of one core; wakes = voluntary context switches per retrace\n')
    dosbox = statistics.median(r['dosbox']['cpu'] for r in rounds)
    names = [('program', 'the program'), ('before', 'the program before'), ('floor', 'one sleep a retrace'),
             ('dosbox', 'DOSBox, no display')]
    print('  %-22s %8s %7s %10s   %s' % ('', 'CPU', 'wakes', 'x DOSBox', 'rounds'))
    for key, title in names:
        if key not in rounds[0]:
            continue
        cpus = [r[key]['cpu'] for r in rounds]
        cpu = statistics.median(cpus)
        print('  %-22s %8.3f %7.2f %10.4f   %s' % (title, cpu, statistics.median(r[key]['wakes'] for r in rounds),
                                                 cpu / dosbox, ' '.join('%.3f' % c for c in cpus)))
    floor = statistics.median(r['floor']['cpu'] for r in rounds)
    print('\nAbove the floor, per retrace: the program %.1f us' % (
        (statistics.median(r['program']['cpu'] for r in rounds) - floor) / 100 / RETRACES_PER_SECOND * 1e6) +
        ('; before %.1f us' % ((statistics.median(r['before']['cpu'] for r in rounds) - floor) / 100 /
                               RETRACES_PER_SECOND * 1e6) if args.before else '') +
        '; the floor itself %.1f us' % (floor / 100 / RETRACES_PER_SECOND * 1e6))
    dead = sorted({k for r in rounds for k, v in r.items() if not v['alive']})
    if dead:
        print('\nended before the measurement did (figures incomplete): ' + ', '.join(dead))


if __name__ == '__main__':
    main()
