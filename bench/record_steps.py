#!/usr/bin/env python3
"""Steps of the animation a recording on the real clock loses, for each
format, on an idle machine and under busy loops (one spinning process per
core): palwave records SECONDS of `D` with --clock=real and --trace, and
the trace's steps (one delay call each, one retrace a step with the fast
upload) are counted against the retraces they span. A step lost
is a retrace the program never saw, because the machine fell behind the
host's clock. Also the run's wall time against its machine time.

    bench/record_steps.py [--palwave build/palwave] [--seconds 10] [--markdown]
"""
import argparse
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_table  # noqa: E402

FORMATS = ['gif', 'mp4', 'webm', 'mkv', 'png']


def spin():
    while True:
        pass


def steps_lost(trace, seconds):
    frames = []
    with open(trace) as f:
        for line in f:
            event = json.loads(line)
            if event.get('ev') == 'delay':
                frames.append(event['frame'])
    if not frames:
        return 0, 0
    # The retraces of the span but its first and last second, where the
    # program starts and the recording ends: each should be a step.
    first = frames[0] + 70
    last = frames[0] + int(seconds * 70.086) - 70
    steps = len({f for f in frames if first <= f < last})
    return (last - first) - steps, steps


def run(palwave, fmt, seconds, folder):
    out = os.path.join(folder, 'r.' + fmt)
    trace = os.path.join(folder, 't.jsonl')
    args = [palwave, '--display=none', '--clock=real', '--time=12:00:00', '--record=' + out,
            '--record-for=%g' % seconds, '--trace=' + trace, 'D']
    start = time.monotonic()
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    lost, steps = steps_lost(trace, seconds)
    dropped = ''
    for line in done.stderr.splitlines():
        if 'lacks' in line:
            dropped = line.split('lacks ')[1].split(' ')[0]
    return lost, steps, wall, dropped or '0', done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--palwave', default='build/palwave')
    parser.add_argument('--seconds', type=float, default=10)
    parser.add_argument('--busy', type=int, default=os.cpu_count(), help='spinning processes when busy')
    parser.add_argument('--markdown', action='store_true')
    args = parser.parse_args()
    rows = []
    print('load before: %s; %s' % (readme_table.load(), readme_table.machine()), file=sys.stderr)
    for busy in sorted({0, args.busy}):
        spinners = [multiprocessing.Process(target=spin, daemon=True) for _ in range(busy)]
        for p in spinners:
            p.start()
        try:
            for fmt in FORMATS:
                with tempfile.TemporaryDirectory() as folder:
                    lost, steps, wall, dropped, status = run(args.palwave, fmt, args.seconds, folder)
                rows.append([fmt, 'busy x%d' % busy if busy else 'idle', steps, lost, dropped,
                             '%.1f' % wall, status])
        finally:
            for p in spinners:
                p.terminate()
    print('load after: %s' % readme_table.load(), file=sys.stderr)
    header = ['format', 'machine', 'steps', 'steps lost', 'frames dropped', 'wall s', 'status']
    if args.markdown:
        print(readme_table.table(header, rows))
    else:
        for row in [header] + rows:
            print('  '.join('%-14s' % c for c in row))


if __name__ == '__main__':
    main()
