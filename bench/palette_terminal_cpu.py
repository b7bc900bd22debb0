#!/usr/bin/env python3
"""Palette mode in xterm -ti vt340, against cells and chafa.

In xterm under an Xvfb of its own, 160 x 50 cells (6 x 13 pixels), each
run under tests/display/pty_tap.py: the program with
--terminal-graphics=palette (the picture once as a sixel image, then
register updates), the program with --terminal-graphics=cells (half
blocks, 24-bit), and chafa -f sixels playing a GIF of the same run at the
same scale. After the warm-up it reads the CPU time of the player, xterm
and Xvfb over the measured span, and the bytes sent: a frame is a register
update for palette mode, a sixel image for chafa, a second's bytes over
the frames the status line counted for cells. Then xterm's own cost in
palette mode at each integer scale (the window made larger), and xterm's
memory (RSS) over a longer palette run, sampled every 10 s.

    bench/palette_terminal_cpu.py [--seconds 20] [--warmup 5] [--memory-seconds 180]
                                  [--program build/palwave] [--markdown]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_terminal_cpu as itc  # noqa: E402
import readme_table  # noqa: E402

ROOT = itc.ROOT


def xterm_command(columns, rows, command):
    return ['xterm', '-ti', 'vt340', '-geometry', '%dx%d+0+0' % (columns, rows), '-e'] + command


class XtermTapped(itc.Tapped):
    """A command in xterm under the tap (the terminal of image_terminal_cpu's Tapped)."""

    def __init__(self, command, state, columns=160, rows=50):
        self.x = itc.Xvfb()
        env = dict(os.environ, DISPLAY=self.x.display)
        env.pop('COLORTERM', None)
        self.state = state
        os.makedirs(state, exist_ok=True)
        self.proc = subprocess.Popen(xterm_command(columns, rows, ['python3', itc.TAP, state, '--'] + command),
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def rss_kb(pids):
    total = 0
    for p in pids:
        try:
            with open('/proc/%d/status' % p) as fh:
                for line in fh:
                    if line.startswith('VmRSS:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def frames_shown(status):
    m = re.search(r'  frame (\d+) ', status)
    return int(m.group(1)) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--seconds', type=float, default=20)
    ap.add_argument('--warmup', type=float, default=5)
    ap.add_argument('--memory-seconds', type=float, default=180)
    ap.add_argument('--program', default=os.path.join(ROOT, 'build', 'palwave'))
    ap.add_argument('--markdown', action='store_true')
    args = ap.parse_args()
    for tool in ('Xvfb', 'chafa', 'xterm'):
        if not shutil.which(tool):
            print('needs %s (deps/bench.txt)' % tool)
            return 1
    work = tempfile.mkdtemp(prefix='palwave-palette-bench-')
    rows, scales, memory = [], [], []
    try:
        def run(name, command, frames_key):
            t = XtermTapped(command, os.path.join(work, name))
            try:
                c0 = None
                r = itc.measure(t, args.warmup, args.seconds, frames_key)
            finally:
                t.stop()
            return r

        palette = run('palette', [args.program, '--display=terminal', '--terminal-graphics=palette', 'D'],
                      ['sixel_updates'])
        m = re.search(r'palette', palette['status'])
        rows.append(('palwave --terminal-graphics=palette (scale 2)', palette))
        # Cells: bytes a frame over the frames the status line counted.
        t = XtermTapped([args.program, '--display=terminal', '--terminal-graphics=cells', '--colors=24bit', 'D'],
                        os.path.join(work, 'cells'))
        try:
            time.sleep(args.warmup)
            f0, b0 = frames_shown(t.status()), t.counts().get('bytes', 0)
            cells = itc.measure(t, 0, args.seconds, [])
            f1, b1 = frames_shown(t.status()), t.counts().get('bytes', 0)
            if f0 is not None and f1 is not None and f1 > f0:
                cells['frames/s'] = (f1 - f0) / args.seconds
                cells['bytes/frame'] = (b1 - b0) / (f1 - f0)
        finally:
            t.stop()
        rows.append(('palwave --terminal-graphics=cells --colors=24bit', cells))
        gif = os.path.join(work, 'run.gif')
        subprocess.run([args.program, '--display=none', '--time=12:00:00', '--record=' + gif, '--record-scale=2',
                        '--record-from=5', '--record-for=30', 'D'], check=True, stdout=subprocess.DEVNULL)
        chafa = run('chafa', ['chafa', '-f', 'sixels', '--scale=1', '--animate=on', gif], ['sixel_images'])
        rows.append(('chafa -f sixels --scale=1 (GIF at scale 2)', chafa))
        total = lambda x: x['player'] + x['terminal'] + x['Xvfb']
        for _, r in rows:
            r['ratio'] = total(r) / total(chafa) if total(chafa) else None
        # xterm's cost at each scale: cells enough for 320s x 240s pixels
        # and the status row.
        for scale in (1, 2, 3):
            columns, rows_ = max(80, (320 * scale + 5) // 6 + 1), max(26, (240 * scale + 12) // 13 + 3)
            t = XtermTapped([args.program, '--display=terminal', '--terminal-graphics=palette', 'D'],
                            os.path.join(work, 'scale%d' % scale), columns, rows_)
            try:
                r = itc.measure(t, args.warmup, args.seconds, ['sixel_updates'])
            finally:
                t.stop()
            scales.append((scale, columns, rows_, r))
        # Memory: xterm's RSS through a longer palette run.
        t = XtermTapped([args.program, '--display=terminal', '--terminal-graphics=palette', 'D'],
                        os.path.join(work, 'memory'))
        try:
            time.sleep(args.warmup)
            start = time.monotonic()
            while True:
                _, _, terminal = t.pids()
                memory.append((time.monotonic() - start, rss_kb(terminal)))
                if time.monotonic() - start >= args.memory_seconds:
                    break
                time.sleep(10)
        finally:
            t.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    out = []
    for name, r in rows:
        out.append([name, '%.1f' % r['player'], '%.1f' % r['terminal'], '%.1f' % r['Xvfb'], '%.1f' % total(r),
                    '%.1f' % r['frames/s'], '%d' % r['bytes/frame'], '%d' % (r['frames/s'] * r['bytes/frame']),
                    '%.2f' % r['ratio'] if r.get('ratio') is not None else ''])
    print(readme_table.table(['player (xterm -ti vt340, 160 x 50)', 'player %', 'xterm %', 'Xvfb %', 'together %',
                              'frames/s', 'bytes a frame', 'bytes/s', 'x chafa'], out))
    print()
    print(readme_table.table(['palette mode at scale', 'xterm size', 'player %', 'xterm %', 'Xvfb %', 'updates/s',
                              'bytes an update'],
                             [['%d' % s, '%d x %d' % (c, r_), '%.1f' % r['player'], '%.1f' % r['terminal'],
                               '%.1f' % r['Xvfb'], '%.1f' % r['frames/s'], '%d' % r['bytes/frame']]
                              for s, c, r_, r in scales]))
    print()
    print(readme_table.table(['seconds into the palette run', "xterm's RSS (kB)"],
                             [['%.0f' % s, '%d' % kb] for s, kb in memory]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
