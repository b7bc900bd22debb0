#!/usr/bin/env python3
"""The picture as whole images in real terminals, against chafa.

For each terminal (mlterm with sixel, kitty with its graphics protocol),
each on an Xvfb of its own, one after the other: the program in a
160 x 50 terminal, then chafa playing a GIF of the same run at the same
pixel size (recorded first, at the scale the program showed), in the same
terminal. Each runs under tests/display/pty_tap.py, which counts the bytes
and images sent and keeps the status line. After the warm-up it reads the
CPU time (/proc/PID/task/*/schedstat) of the player (the program or chafa),
the terminal, Xvfb and the tap, over the measured span, and prints the
shares of a core, frames a second, bytes a frame, frames dropped (the
program's status line) and the ratio to chafa.

    bench/image_terminal_cpu.py [--seconds 20] [--warmup 5] [--terminals mlterm,kitty]
                                [--program build/palwave] [--markdown]

--markdown prints the table alone, for bench/update-readme.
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
import readme_table  # noqa: E402
from bench_tools import children_of, cpu_seconds, subtree  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TAP = os.path.join(ROOT, 'tests', 'display', 'pty_tap.py')
MODES = {'mlterm': ('sixel', 'sixels'), 'kitty': ('kitty', 'kitty')}


def comm(pid):
    try:
        with open('/proc/%d/comm' % pid) as fh:
            return fh.read().strip()
    except OSError:
        return ''


def cmdline(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as fh:
            return fh.read().split(b'\0')
    except OSError:
        return []


class Xvfb:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-noreset', '-nolisten', 'tcp', '-screen', '0',
                                      '1800x1100x24'], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError('Xvfb did not start')
            number += chunk
        os.close(r)
        self.display = ':' + number.decode().strip()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def terminal_command(name, columns, rows, command):
    if name == 'mlterm':
        return ['mlterm', '--sbmod=none', '--fontsize=12', '-g', '%dx%d' % (columns, rows), '-e'] + command
    return ['kitty', '--config', 'NONE', '-o', 'font_size=9', '-o', 'initial_window_width=%dc' % columns, '-o',
            'initial_window_height=%dc' % rows, '-o', 'remember_window_size=no', '-o', 'confirm_os_window_close=0'
            ] + command


class Tapped:
    """A command in a terminal under the tap, and the processes around it."""

    def __init__(self, terminal, command, state):
        self.x = Xvfb()
        env = dict(os.environ, DISPLAY=self.x.display, LIBGL_ALWAYS_SOFTWARE='1')
        env.pop('COLORTERM', None)
        self.state = state
        os.makedirs(state, exist_ok=True)
        self.proc = subprocess.Popen(terminal_command(terminal, 160, 50, ['python3', TAP, state, '--'] + command),
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pids(self):
        """(player, tap, terminal) process lists."""
        children = children_of()
        everything = subtree(self.proc.pid, children)
        # The tap is python3 running it (the terminal has it among its
        # arguments too).
        taps = [p for p in everything if cmdline(p)[1:2] and cmdline(p)[1].endswith(b'pty_tap.py')]
        player = []
        for t in taps:
            player.extend(q for q in subtree(t, children) if q != t)
        terminal = [p for p in everything if p not in taps and p not in player]
        return player, taps, terminal

    def counts(self):
        out = {}
        try:
            with open(os.path.join(self.state, 'counts')) as fh:
                for line in fh:
                    k, v = line.split()
                    out[k] = int(v)
        except (OSError, ValueError):
            pass
        return out

    def status(self):
        try:
            with open(os.path.join(self.state, 'screen')) as fh:
                rows = fh.read().split('\n')
            with open(os.path.join(self.state, 'size')) as fh:
                n = int(fh.read().split()[1])
            return rows[n - 1] if len(rows) >= n else ''
        except (OSError, ValueError, IndexError):
            return ''

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.x.stop()


def measure(tapped, warmup, seconds, frames_key):
    time.sleep(warmup)
    player, taps, terminal = tapped.pids()
    groups = {'player': player, 'terminal': terminal, 'Xvfb': [tapped.x.proc.pid], 'tap': taps}
    start = {k: sum(cpu_seconds(p) for p in v) for k, v in groups.items()}
    c0, s0, t0 = tapped.counts(), tapped.status(), time.monotonic()
    time.sleep(seconds)
    end = {k: sum(cpu_seconds(p) for p in v) for k, v in groups.items()}
    c1, s1, t1 = tapped.counts(), tapped.status(), time.monotonic()
    span = t1 - t0
    frames = sum(c1.get(k, 0) - c0.get(k, 0) for k in frames_key)
    written = c1.get('bytes', 0) - c0.get('bytes', 0)
    result = {k: (end[k] - start[k]) / span * 100 for k in groups}
    result['frames/s'] = frames / span
    result['bytes/frame'] = written / frames if frames else 0

    def dropped(status):
        m = re.search(r'(\d+) dropped', status)
        return int(m.group(1)) if m else None

    d0, d1 = dropped(s0), dropped(s1)
    result['dropped/s'] = (d1 - d0) / span if d0 is not None and d1 is not None else None
    result['status'] = s1
    return result


def load():
    with open('/proc/loadavg') as fh:
        return ' '.join(fh.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--seconds', type=float, default=20)
    ap.add_argument('--warmup', type=float, default=5)
    ap.add_argument('--terminals', default='mlterm,kitty')
    ap.add_argument('--program', default=os.path.join(ROOT, 'build', 'palwave'))
    ap.add_argument('--markdown', action='store_true')
    args = ap.parse_args()
    for tool in ('Xvfb', 'chafa', 'mlterm', 'kitty'):
        if not shutil.which(tool):
            print('needs %s (deps/bench.txt)' % tool)
            return 1
    work = tempfile.mkdtemp(prefix='palwave-image-bench-')
    if not args.markdown:
        print('load before: %s; %d cores' % (load(), os.cpu_count()))
    rows = []
    try:
        for terminal in args.terminals.split(','):
            mode, chafa_format = MODES[terminal]
            ours = Tapped(terminal, [args.program, '--display=terminal', '--terminal-graphics=' + mode, 'D'],
                          os.path.join(work, terminal + '-ours'))
            try:
                r = measure(ours, args.warmup, args.seconds, ['da1_queries'])
            finally:
                ours.stop()
            # The status line names the scale: "sixel at 2x, 3 dropped".
            m = re.search(r' at (\d+)x', r['status'])
            if not m:
                print('%s: no scale on the status line: %r' % (terminal, r['status']))
                return 1
            scale = int(m.group(1))
            rows.append((terminal, 'palwave --terminal-graphics=%s (scale %d)' % (mode, scale), r))
            # The same run as a GIF at that scale, 30 s of it from the 5th
            # second, played by chafa at its own size (--scale 1).
            gif = os.path.join(work, 'run-%d.gif' % scale)
            if not os.path.exists(gif):
                subprocess.run([args.program, '--display=none', '--time=12:00:00', '--record=' + gif,
                                '--record-scale=%d' % scale, '--record-from=5', '--record-for=30', 'D'],
                               check=True, stdout=subprocess.DEVNULL)
            peer = Tapped(terminal, ['chafa', '-f', chafa_format, '--scale=1', '--animate=on', gif],
                          os.path.join(work, terminal + '-chafa'))
            try:
                p = measure(peer, args.warmup, args.seconds, ['sixel_images', 'kitty_images'])
            finally:
                peer.stop()
            rows.append((terminal, 'chafa -f %s --scale=1 (GIF at scale %d)' % (chafa_format, scale), p))
            total = lambda x: x['player'] + x['terminal'] + x['Xvfb']
            r['ratio'] = total(r) / total(p) if total(p) else None
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not args.markdown:
        print('load after: %s' % load())
        print()
    header = ['terminal', 'player', 'player %', 'terminal %', 'Xvfb %', 'together %', 'tap %', 'frames/s',
              'bytes a frame', 'dropped/s', 'x chafa']
    out = []
    for terminal, name, r in rows:
        out.append([terminal, name, '%.1f' % r['player'], '%.1f' % r['terminal'], '%.1f' % r['Xvfb'],
                    '%.1f' % (r['player'] + r['terminal'] + r['Xvfb']), '%.1f' % r['tap'], '%.1f' % r['frames/s'],
                    '%d' % r['bytes/frame'], '%.1f' % r['dropped/s'] if r.get('dropped/s') is not None else '-',
                    '%.2f' % r['ratio'] if r.get('ratio') is not None else ''])
    print(readme_table.table(header, out))
    return 0


if __name__ == '__main__':
    sys.exit(main())
