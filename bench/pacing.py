#!/usr/bin/env python3
"""The step period seen from inside the program and from outside it.

Runs the step-period benchmark (build/bench/benchmarks, BM_StepPeriod) for
each display and upload, one at a time, and times the frames where they
come out of the process:

  window    the damage events of the window's own Xvfb (a client of ours
            on that server asks for every damaged rectangle of the root);
  terminal  the moment each frame's first byte reaches a pseudo-terminal
            of ours that the benchmark runs on;
  none      the moments the process is switched in after each sleep
            (perf's sched_switch events, system-wide, for that pid), with
            its voluntary context switches from wait4.

The inside figure is the benchmark's own (the host's clock read when the
machine fires its retrace listener). Errors are each interval against the
nearest whole number of frames of 449 lines at 25.175 MHz (14.268 ms).

    bench/pacing.py [--seconds 5] [--benchmarks build/bench/benchmarks]
                    [--only none,window,terminal]
"""
import argparse
import json
import os
import pty
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

FRAME_NS = 800 * 449 * 1e9 / 25175000


def errors_of(times_ns, skip=5):
    """Each interval's distance from the nearest whole number of frames."""
    times = sorted(times_ns)[skip:]
    out = []
    for a, b in zip(times, times[1:]):
        d = b - a
        k = max(1, round(d / FRAME_NS))
        out.append(d - k * FRAME_NS)
    return out


def summary(errors):
    if not errors:
        return None
    mags = sorted(abs(e) for e in errors)
    return {
        'intervals': len(errors),
        'mean_abs_err_us': sum(mags) / len(mags) / 1000,
        'p99_abs_err_us': mags[min(len(mags) - 1, len(mags) * 99 // 100)] / 1000,
        'max_abs_err_us': mags[-1] / 1000,
    }


class DamageWatch:
    """A minimal X11 client: DAMAGE on the root window, raw rectangles, each
    event's arrival time kept."""

    def __init__(self, display):
        number = int(display.lstrip(':').split('.')[0])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect('/tmp/.X11-unix/X%d' % number)
        self.sock.sendall(struct.pack('<BxHHHHxx', 0x6C, 11, 0, 0, 0))
        head = self.read(8)
        if head[0] != 1:
            raise RuntimeError('the X server refused the connection')
        extra = self.read(struct.unpack('<H', head[6:8])[0] * 4)
        base = struct.unpack('<I', extra[4:8])[0]
        vendor_len, = struct.unpack('<H', extra[16:18])
        formats = extra[21]
        root_at = 32 + (vendor_len + 3) // 4 * 4 + 8 * formats
        root, = struct.unpack('<I', extra[root_at:root_at + 4])
        name = b'DAMAGE'
        padded = name + b'\0' * ((4 - len(name) % 4) % 4)
        self.sock.sendall(struct.pack('<BxHHxx', 98, 2 + len(padded) // 4, len(name)) + padded)
        reply = self.read(32)
        if reply[0] != 1 or not reply[8]:
            raise RuntimeError('the X server has no DAMAGE extension')
        opcode, self.first_event = reply[9], reply[10]
        self.sock.sendall(struct.pack('<BBHII', opcode, 0, 3, 1, 1))  # QueryVersion 1.1
        self.read(32)
        self.sock.sendall(struct.pack('<BBHIIB3x', opcode, 1, 4, base | 1, root, 0))  # Create, raw rectangles
        self.times = []
        self.running = True
        self.thread = threading.Thread(target=self.listen, daemon=True)
        self.thread.start()

    def read(self, n):
        data = b''
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def listen(self):
        try:
            while self.running:
                event = self.read(32)
                if event[0] & 0x7F == self.first_event:
                    self.times.append(time.monotonic_ns())
                elif event[0] == 1:  # a reply with more to it
                    self.read(struct.unpack('<I', event[4:8])[0] * 4)
        except (EOFError, OSError):
            pass

    def frames(self):
        """One time per frame: its first rectangle; the rest of a frame's
        rectangles come within half a frame of it."""
        out = []
        for t in self.times:
            if not out or t - out[-1] > FRAME_NS / 2:
                out.append(t)
        return out

    def close(self):
        self.running = False
        self.sock.close()


def start_xvfb():
    for _ in range(50):
        n = random.randrange(200, 1000)
        if os.path.exists('/tmp/.X%d-lock' % n):
            continue
        proc = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        display = ':%d' % n
        for _ in range(100):
            if proc.poll() is not None:
                break
            if subprocess.run(['xdotool', 'getdisplaygeometry'], env=dict(os.environ, DISPLAY=display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return proc, display
            time.sleep(0.1)
        proc.kill()
        proc.wait()
    raise RuntimeError('Xvfb did not start')


def inside_figures(out_file, name):
    try:
        with open(out_file) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {'error': 'the benchmark wrote no result'}
    for b in data.get('benchmarks', []):
        if b['name'].startswith('BM_StepPeriod/' + name):
            if b.get('error_occurred'):
                return {'error': b.get('error_message', '?')}
            return {k: b[k] for k in ('steps', 'mean_abs_err_us', 'p99_abs_err_us', 'max_abs_err_us') if k in b}
    return {'error': 'no result'}


def bench_command(args, name, out_file):
    return [args.benchmarks, '--benchmark_filter=StepPeriod/%s/' % name, '--benchmark_out=' + out_file,
            '--benchmark_out_format=json']


def run_window(args, name, work):
    xvfb, display = start_xvfb()
    try:
        watch = DamageWatch(display)
        out = os.path.join(work, name + '.json')
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy', PALWAVE_BENCH_SECONDS=str(args.seconds))
        proc = subprocess.run(bench_command(args, name, out), env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        watch.close()
        return inside_figures(out, name), summary(errors_of(watch.frames())), proc.returncode, None
    finally:
        xvfb.terminate()
        xvfb.wait()


def run_terminal(args, name, work):
    out = os.path.join(work, name + '.json')
    marker = b'\x1b[?25l'  # the painter's first bytes of every frame
    env = dict(os.environ, PALWAVE_BENCH_SECONDS=str(args.seconds), TERM='xterm-256color')
    env.pop('DISPLAY', None)
    pid, master = pty.fork()
    if pid == 0:
        os.execve(args.benchmarks, bench_command(args, name, out), env)
    import fcntl
    import termios
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack('HHHH', 50, 160, 0, 0))
    times, tail, total = [], b'', 0
    try:
        while True:
            chunk = os.read(master, 1 << 16)
            if not chunk:
                break
            now = time.monotonic_ns()
            total += len(chunk)
            data = tail + chunk
            start = 0
            while True:
                i = data.find(marker, start)
                if i < 0:
                    break
                times.append(now)
                start = i + len(marker)
            tail = data[-(len(marker) - 1):]
    except OSError:
        pass  # the benchmark closed its end
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return inside_figures(out, name), summary(errors_of(times)), os.waitstatus_to_exitcode(status), None


def perf_problem(work):
    """Why perf cannot record the scheduler's switches system-wide, or None."""
    if not shutil.which('perf'):
        return 'perf is not installed (tools/install-deps --for bench installs linux-perf)'
    probe = subprocess.run(['perf', 'record', '-q', '-a', '-e', 'sched:sched_switch', '-o',
                            os.path.join(work, 'probe.perf'), '--', 'true'],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if probe.returncode == 0:
        return None
    try:
        with open('/proc/sys/kernel/perf_event_paranoid') as f:
            paranoid = int(f.read())
    except (OSError, ValueError):
        paranoid = None
    if os.geteuid() != 0 and (paranoid is None or paranoid > -1):
        return ('perf may not record system-wide as this user: kernel.perf_event_paranoid is %s; run this '
                'as root, or allow it with sudo sysctl kernel.perf_event_paranoid=-1' % paranoid)
    said = [line.strip() for line in probe.stderr.splitlines() if line.strip()]
    return 'perf record failed: ' + (said[0] if said else 'status %d' % probe.returncode)


def run_none(args, name, work):
    out = os.path.join(work, name + '.json')
    env = dict(os.environ, PALWAVE_BENCH_SECONDS=str(args.seconds))
    env.pop('DISPLAY', None)
    perf_file = os.path.join(work, name + '.perf')
    # Held until perf listens: the shell waits for a line, then becomes the benchmark.
    held = subprocess.Popen(['sh', '-c', 'read _; exec "$@"', 'sh'] + bench_command(args, name, out), env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = held.pid
    perf = None
    if not args.perf_problem:
        perf_log = open(os.path.join(work, name + '.perf-log'), 'w+')
        perf = subprocess.Popen(['perf', 'record', '-q', '-a', '-e', 'sched:sched_switch', '--filter',
                                 'next_pid == %d || prev_pid == %d' % (pid, pid), '-o', perf_file],
                                stdout=subprocess.DEVNULL, stderr=perf_log)
        time.sleep(1)
    held.stdin.write(b'\n')
    held.stdin.close()
    _, status, usage = os.wait4(pid, 0)
    times = []
    problem = args.perf_problem
    if perf:
        perf.send_signal(signal.SIGINT)
        perf.wait()
        perf_log.seek(0)
        said = [line.strip() for line in perf_log.read().splitlines() if line.strip()]
        perf_log.close()
        if not os.path.exists(perf_file):
            problem = 'perf record wrote nothing: ' + (said[0] if said else 'status %d' % perf.returncode)
        # A switch to the process after it went to sleep is a wake-up; one
        # after it was preempted is not.
        script = subprocess.run(['perf', 'script', '-i', perf_file, '-F', 'time,trace'], capture_output=True,
                                text=True)
        slept = False
        for line in script.stdout.splitlines():
            try:
                stamp, trace = line.split(':', 1)
                at = float(stamp) * 1e9
            except ValueError:
                continue
            if ('prev_pid=%d ' % pid) in trace:
                slept = ' prev_state=S' in trace or ' prev_state=D' in trace
            elif ('next_pid=%d ' % pid) in trace or trace.rstrip().endswith('next_pid=%d' % pid):
                if slept:
                    times.append(at)
                slept = False
    inside = inside_figures(out, name)
    note = 'voluntary context switches %d for %s steps' % (usage.ru_nvcsw, inside.get('steps', '?'))
    if problem:
        note = 'outside not measured: %s; %s' % ('as above' if problem == args.perf_problem else problem, note)
    return inside, summary(errors_of(times)) if times else None, os.waitstatus_to_exitcode(status), note


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--seconds', type=int, default=5)
    p.add_argument('--benchmarks', default=os.path.join(root, 'build/bench/benchmarks'))
    p.add_argument('--only', default='none,window,terminal')
    args = p.parse_args()
    if not os.path.exists(args.benchmarks):
        sys.exit('pacing: %s is missing (make build/bench/benchmarks)' % args.benchmarks)
    runners = {'none': run_none, 'window': run_window, 'terminal': run_terminal}
    print('Step period against 14.268 ms, inside (the program\'s clock at its retrace listener) and outside '
          '(%d s runs, one at a time, %s)' % (args.seconds, time.strftime('%Y-%m-%d')))
    print('  %-15s %-8s %9s %9s %9s   %s' % ('run', 'seen', 'mean |e|', 'p99 |e|', 'max |e|', 'intervals'))
    with tempfile.TemporaryDirectory() as work:
        # Headless, the outside figure comes from perf: say now why it will not.
        args.perf_problem = perf_problem(work) if 'none' in args.only.split(',') else None
        if args.perf_problem:
            print('  (display none: outside not measured: %s)' % args.perf_problem)
        for display in args.only.split(','):
            for upload in ('fast', 'slow'):
                name = '%s_%s' % (display, upload)
                inside, outside, status, note = runners[display](args, name, work)
                if 'error' in inside:
                    print('  %-15s %s' % (name, inside['error']))
                    continue
                print('  %-15s %-8s %8.1fus %8.1fus %8.1fus   %s steps' % (
                    name, 'inside', inside['mean_abs_err_us'], inside['p99_abs_err_us'], inside['max_abs_err_us'],
                    int(inside['steps'])))
                if outside:
                    print('  %-15s %-8s %8.1fus %8.1fus %8.1fus   %d' % (
                        '', 'outside', outside['mean_abs_err_us'], outside['p99_abs_err_us'],
                        outside['max_abs_err_us'], outside['intervals']))
                elif not (note and note.startswith('outside not measured')):
                    print('  %-15s outside: nothing seen' % '')
                if note:
                    print('  %-15s %s' % ('', note))


if __name__ == '__main__':
    main()
