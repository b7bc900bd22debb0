#!/usr/bin/env python3
"""The displays against the emulator peer, side by side, in steady state.

Starts, all at once: the program with the real clock and no display, in a
960 x 720 window (its own Xvfb) and in a 160 x 50 terminal in 24-bit colour
(its own tmux server, with a client attached on a pseudo-terminal of ours,
and once more on a pseudo-terminal of ours read directly, where its paints
are counted: frames a second and bytes a frame); DOSBox
running our own PALWAVE.COM with no display and in a window of the same
960 x 720 (its own Xvfb). After the start-up has passed it reads each
process's CPU time (/proc/PID/task/*/schedstat, nanoseconds), voluntary
context switches and bytes written (/proc/PID/io) over the measured span,
and prints the shares, the ratios to the peer and the goals.

    bench/display_cpu.py [--seconds 20] [--warmup 5] [--rounds 3]
                         [--program build/palwave] [--before OTHER_PALWAVE]
                         [--com build-dos/PALWAVE.COM]

--before runs a second build of the program beside the first (its rows are
marked "before"), for before-and-after figures from the same run.
"""
import argparse
import glob
import os
import pty
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import fcntl
import struct
import threading
import time

from bench_tools import cpu_seconds, descendants

RETRACES_PER_SECOND = 25175000 / (800 * 449)
# The terminal runs in 24-bit colour whatever tmux's TERM says.
TERMINAL_COLOURS = '24bit'
PTY_COLUMNS, PTY_ROWS = 160, 50
# A paint writes only the cells that changed, and hides the cursor only
# while it shows, so no sequence opens every paint. The status line, the
# last row, changes at every paint (its frame number), and a paint reaches
# it with one cursor move to the row and goes along it with moves in the
# row: paints are counted by that move.
FRAME_MARK = b'\x1b[%d;' % PTY_ROWS


def task_files(pid, name):
    return glob.glob('/proc/%d/task/*/%s' % (pid, name))


def voluntary_switches(pid):
    total = 0
    for f in task_files(pid, 'status'):
        try:
            with open(f) as fh:
                for line in fh:
                    if line.startswith('voluntary_ctxt_switches:'):
                        total += int(line.split()[1])
        except (OSError, ValueError):
            pass
    return total


def bytes_written(pid):
    try:
        with open('/proc/%d/io' % pid) as fh:
            for line in fh:
                if line.startswith('wchar:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Sample:
    def __init__(self, pids, frames=None):
        self.cpu = sum(cpu_seconds(p) for p in pids)
        self.wakes = sum(voluntary_switches(p) for p in pids)
        self.written = sum(bytes_written(p) for p in pids)
        self.frames = frames() if frames else 0


class Xvfb:
    """A private X server for one window."""

    def __init__(self, work):
        for _ in range(50):
            n = random.randrange(200, 1000)
            if os.path.exists('/tmp/.X%d-lock' % n):
                continue
            self.proc = subprocess.Popen(
                ['Xvfb', ':%d' % n, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.display = ':%d' % n
            for _ in range(100):
                if self.proc.poll() is not None:
                    break
                if subprocess.run(['xdotool', 'getdisplaygeometry'], env=dict(os.environ, DISPLAY=self.display),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                    return
                time.sleep(0.1)
            self.proc.kill()
            self.proc.wait()
        raise RuntimeError('Xvfb did not start')

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Run:
    """One display: the processes that are ours and the ones serving them."""

    def __init__(self, name, peer=False):
        self.name = name
        self.peer = peer
        self.main = None
        self.helpers = []  # (label, process or pid list function)
        self.cleanups = []
        self.frames = None  # paints counted where the output is read, if it is

    def own_pids(self):
        return descendants(self.main.pid) if self.main and self.main.poll() is None else []

    def server_pids(self):
        pids = []
        for _, get in self.helpers:
            pids.extend(get())
        return pids

    def stop(self):
        if self.main and self.main.poll() is None:
            self.main.send_signal(signal.SIGTERM)
            try:
                self.main.wait(5)
            except subprocess.TimeoutExpired:
                self.main.kill()
                self.main.wait()
        for c in reversed(self.cleanups):
            try:
                c()
            except Exception:  # clean-up goes on whatever one part does
                pass


def quiet_env(**extra):
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    env['SDL_AUDIODRIVER'] = 'dummy'
    env.update(extra)
    return env


def start_none(program, label):
    run = Run(label)
    run.main = subprocess.Popen([program, '--display=none', '--clock=real', 'D'], env=quiet_env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return run


def start_window(program, label, work):
    run = Run(label)
    x = Xvfb(work)
    run.cleanups.append(x.stop)
    run.helpers.append(('Xvfb', lambda: [x.proc.pid]))
    run.main = subprocess.Popen([program, '--display=window', '--scale=3', 'D'],
                                env=quiet_env(DISPLAY=x.display), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    return run


class ProcessByPid:
    """A process the run did not start with Popen, with as much of Popen's
    interface as Run uses; `poll` says whether it is still there."""

    def __init__(self, pid, name, poll):
        self.pid = pid
        self.name = name
        self.poll = poll

    def send_signal(self, sig):
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass

    def wait(self, timeout=None):
        for _ in range(50):
            if self.poll() is not None:
                return 0
            time.sleep(0.1)
        raise subprocess.TimeoutExpired(self.name, timeout)

    def kill(self):
        self.send_signal(signal.SIGKILL)


def start_terminal(program, label, work):
    """The program in a tmux server of its own, 160 x 50, one client attached
    on a pseudo-terminal whose output is read and dropped."""
    run = Run(label)
    socket = 'palwave-bench-%d-%d' % (os.getpid(), random.randrange(1 << 30))
    tmux = ['tmux', '-L', socket, '-f', '/dev/null']
    subprocess.run(tmux + ['new-session', '-d', '-s', 'bench', '-x', '160', '-y', '50', 'sleep 100000'], check=True)
    subprocess.run(tmux + ['set-option', '-g', 'status', 'off'], check=True)
    server = int(subprocess.run(tmux + ['display-message', '-p', '#{pid}'], check=True,
                                capture_output=True, text=True).stdout)
    run.cleanups.append(lambda: subprocess.run(tmux + ['kill-server'], stderr=subprocess.DEVNULL))
    pid, master = pty.fork()
    if pid == 0:
        os.execvp('tmux', tmux + ['attach-session', '-t', 'bench'])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack('HHHH', 50, 160, 0, 0))

    def drain():
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass

    threading.Thread(target=drain, daemon=True).start()

    def stop_client():
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(master)

    run.cleanups.append(stop_client)
    run.helpers.append(('tmux', lambda: [server, pid]))
    # The program is the one window's only command; its pid is read back.
    subprocess.run(tmux + ['respawn-pane', '-k', '-t', 'bench',
                           'exec %s --display=terminal --colors=%s D' % (program, TERMINAL_COLOURS)], check=True)
    time.sleep(0.3)
    program_pid = int(subprocess.run(tmux + ['display-message', '-p', '-t', 'bench', '#{pane_pid}'],
                                     check=True, capture_output=True, text=True).stdout)

    # Not our child (tmux's): alive while its /proc entry is there.
    run.main = ProcessByPid(program_pid, 'terminal',
                            lambda: None if os.path.exists('/proc/%d' % program_pid) else 0)
    return run


def start_pty(program, label):
    """The program on a 160 x 50 pseudo-terminal of ours, read as fast as it
    comes: its paints counted, for the frames a second it draws when nothing
    holds it back and the bytes a frame (the tmux run's frames a second are
    its bytes a second over these)."""
    run = Run(label)
    pid, master = pty.fork()
    if pid == 0:
        os.environ['TERM'] = 'xterm-256color'
        os.execv(program, [program, '--display=terminal', '--colors=' + TERMINAL_COLOURS, 'D'])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack('HHHH', PTY_ROWS, PTY_COLUMNS, 0, 0))
    count = [0]

    def drain():
        tail = b''
        try:
            while True:
                data = os.read(master, 1 << 20)
                if not data:
                    break
                joined = tail + data
                count[0] += joined.count(FRAME_MARK)
                tail = joined[-(len(FRAME_MARK) - 1):]
        except OSError:
            pass

    threading.Thread(target=drain, daemon=True).start()

    def reaped():
        try:
            return None if os.waitpid(pid, os.WNOHANG) == (0, 0) else 0
        except ChildProcessError:
            return 0

    run.main = ProcessByPid(pid, 'pty', reaped)
    run.frames = lambda: count[0]
    run.cleanups.append(lambda: os.close(master))
    return run


def dosbox_config(work, com, window):
    folder = tempfile.mkdtemp(dir=work)
    os.makedirs(folder + '/d')
    os.makedirs(folder + '/home')
    with open(folder + '/d/RUN.BAT', 'w', newline='') as f:
        f.write('@ECHO OFF\r\nC:\\%s D\r\n' % os.path.basename(com))
    # scaler normal3x with aspect correction: 320 x 200 shown at 960 x 720.
    with open(folder + '/dosbox.conf', 'w') as f:
        f.write('[sdl]\noutput=surface\n[render]\naspect=%s\nscaler=%s\n[mixer]\nnosound=true\n'
                '[speaker]\npcspeaker=false\n[autoexec]\nMOUNT C "%s"\nMOUNT D "%s/d"\nD:\nCALL RUN.BAT\nEXIT\n'
                % ('true' if window else 'false', 'normal3x' if window else 'none', os.path.dirname(com), folder))
    return folder


def start_dosbox(com, label, work, window):
    run = Run(label, peer=True)
    folder = dosbox_config(work, com, window)
    if window:
        x = Xvfb(work)
        run.cleanups.append(x.stop)
        run.helpers.append(('Xvfb', lambda: [x.proc.pid]))
        env = quiet_env(DISPLAY=x.display, HOME=folder + '/home')
    else:
        env = quiet_env(SDL_VIDEODRIVER='dummy', HOME=folder + '/home')
    run.main = subprocess.Popen(['dosbox', '-conf', folder + '/dosbox.conf'], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return run


def one_round(args, work):
    runs = {}
    try:
        for tag, program in [('', args.program)] + ([('before ', args.before)] if args.before else []):
            runs[tag + 'none'] = start_none(program, tag + 'none')
            runs[tag + 'window'] = start_window(program, tag + 'window', work)
            runs[tag + 'terminal'] = start_terminal(program, tag + 'terminal', work)
            runs[tag + 'pty'] = start_pty(program, tag + 'pty')
        runs['dosbox none'] = start_dosbox(args.com, 'dosbox none', work, False)
        runs['dosbox window'] = start_dosbox(args.com, 'dosbox window', work, True)
        time.sleep(args.warmup)
        before = {k: (Sample(r.own_pids(), r.frames), Sample(r.server_pids())) for k, r in runs.items()}
        start = time.monotonic()
        time.sleep(args.seconds)
        after = {k: (Sample(r.own_pids(), r.frames), Sample(r.server_pids())) for k, r in runs.items()}
        span = time.monotonic() - start
        result = {}
        for k in runs:
            (o0, s0), (o1, s1) = before[k], after[k]
            result[k] = {
                'own': 100 * (o1.cpu - o0.cpu) / span,
                'server': 100 * (s1.cpu - s0.cpu) / span,
                'wakes': (o1.wakes - o0.wakes) / span / RETRACES_PER_SECOND,
                'bytes': (o1.written - o0.written) / span,
                'frames': (o1.frames - o0.frames) / span,
                'alive': runs[k].main.poll() is None,
            }
        return result
    finally:
        for r in runs.values():
            r.stop()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--seconds', type=float, default=20)
    p.add_argument('--warmup', type=float, default=5)
    p.add_argument('--rounds', type=int, default=3)
    p.add_argument('--program', default=os.path.join(root, 'build/palwave'))
    p.add_argument('--before', default=None)
    p.add_argument('--com', default=os.path.join(root, 'build-dos/PALWAVE.COM'))
    args = p.parse_args()
    for f in [args.program, args.com] + ([args.before] if args.before else []):
        if not os.path.exists(f):
            sys.exit('display_cpu: %s is missing (make build dos)' % f)
    for tool in ['Xvfb', 'xdotool', 'tmux', 'dosbox']:
        if not shutil.which(tool):
            sys.exit('display_cpu: %s is not installed (tools/install-deps deps/*.txt)' % tool)
    args.program = os.path.abspath(args.program)
    args.com = os.path.abspath(args.com)
    if args.before:
        args.before = os.path.abspath(args.before)

    rounds = []
    with tempfile.TemporaryDirectory() as work:
        for _ in range(args.rounds):
            rounds.append(one_round(args, work))

    def med(key, field):
        return statistics.median(r[key][field] for r in rounds)

    print('Steady state: %.0f s measured after %.0f s of start-up, median of %d round(s), everything at once; '
          '%d cores, %s' % (args.seconds, args.warmup, args.rounds, os.cpu_count(), time.strftime('%Y-%m-%d')))
    print('CPU as %% of one core; wakes = voluntary context switches per retrace (70.086 a second); '
          'the terminal in %s colour' % TERMINAL_COLOURS)
    print('frames/s: paints counted on our pseudo-terminal; under tmux its bytes a second over the bytes of '
          'a frame there (~)\n')
    dn, dw = med('dosbox none', 'own'), med('dosbox window', 'own')
    dwx = med('dosbox window', 'server')
    print('  %-30s %8s %8s %7s %10s %9s' % ('display', 'program', 'server', 'wakes', 'bytes/s', 'frames/s'))
    print('  %-30s %8.2f %8s %7.2f %10s' % ('DOSBox, no display', dn, '-', med('dosbox none', 'wakes'), '-'))
    print('  %-30s %8.2f %8.2f %7.2f %10s   (server: its Xvfb)' % ('DOSBox, window', dw, dwx,
                                                                  med('dosbox window', 'wakes'), '-'))
    rows = []
    for tag in [''] + (['before '] if args.before else []):
        pty = tag + 'pty'
        frame_bytes = med(pty, 'bytes') / med(pty, 'frames') if med(pty, 'frames') > 0 else 0
        for kind, title in [('none', 'no display, real clock'), ('window', 'window 960 x 720'),
                            ('terminal', 'terminal 160 x 50, tmux'), ('pty', 'terminal 160 x 50, pty')]:
            k = tag + kind
            rows.append((k, tag + title))
            if kind == 'pty':
                frames = '%9.1f' % med(k, 'frames')
            elif kind == 'terminal' and frame_bytes > 0:
                frames = '~%8.1f' % (med(k, 'bytes') / frame_bytes)
            else:
                frames = '%9s' % '-'
            print('  %-30s %8.2f %8s %7.2f %10.0f %s' % (
                tag + title, med(k, 'own'), ('%.2f' % med(k, 'server')) if kind in ('window', 'terminal') else '-',
                med(k, 'wakes'), med(k, 'bytes'), frames))
        if frame_bytes > 0:
            print('  %-30s %.0f bytes a frame on the pseudo-terminal' % ('', frame_bytes))
    print('\nRatios to the peer in the same run (goal in brackets):')
    for tag in [''] + (['before '] if args.before else []):
        none, win, term = tag + 'none', tag + 'window', tag + 'terminal'
        print('  %sno display: program %.3f x DOSBox with no display [0.03 x]' % (tag, med(none, 'own') / dn))
        print('  %swindow:     program %.2f x DOSBox\'s window [0.32 x]; with its X server %.2f x theirs [0.5 x]' % (
            tag, med(win, 'own') / dw, (med(win, 'own') + med(win, 'server')) / (dw + dwx)))
        print('  %sterminal:   program %.2f x DOSBox\'s window and X server [0.2 x]; with tmux %.2f x [1.0 x]' % (
            tag, med(term, 'own') / (dw + dwx), (med(term, 'own') + med(term, 'server')) / (dw + dwx)))
    dead = sorted({k for r in rounds for k, v in r.items() if not v['alive']})
    if dead:
        print('\nended before the measurement did (figures incomplete): ' + ', '.join(dead))


if __name__ == '__main__':
    main()
