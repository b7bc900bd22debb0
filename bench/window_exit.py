#!/usr/bin/env python3
"""How long the window's process lives on after ESC: from the key sent to
the process's exit, wall time, median, lowest and highest of --runs.

Each setting gets its own Xvfb (and, where asked, its own session bus, a
PulseAudio server with a null sink in a private XDG_RUNTIME_DIR and an
openbox window manager), so that what a desktop adds to SDL's start and
end is there: the session bus (screen-saver inhibition, input methods),
a sound server (the bell's device), a window manager. A setting whose
program is not installed is left out. The run after a bell is the refused
adapter's (bell, message, exit): its whole run is timed, as no ESC comes.

    bench/window_exit.py [--runs 5] [--markdown] [--palwave build/palwave]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_table  # noqa: E402
from display_cpu import Xvfb  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def xdotool(env, *args):
    return subprocess.run(['xdotool', *args], env=env, capture_output=True, text=True).stdout.strip()


def window_of(env, deadline):
    while time.monotonic() < deadline:
        found = xdotool(env, 'search', '--name', '^Palette_Wave$').split()
        if found:
            return found[0]
        time.sleep(0.05)
    return None


def esc_to_exit(palwave, env):
    """Seconds from ESC to the exit of a window run in the picture."""
    run = subprocess.Popen([palwave, '--display=window', '--scale=2', 'D'], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        window = window_of(env, time.monotonic() + 10)
        if not window:
            raise RuntimeError('no window')
        time.sleep(1.5)  # into the picture
        t0 = time.monotonic()
        xdotool(env, 'key', '--window', window, 'Escape')
        run.wait(timeout=30)
        return time.monotonic() - t0
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()


def bell_run(palwave, env):
    """Seconds of a whole run that rings the bell and exits (no VGA)."""
    t0 = time.monotonic()
    subprocess.run([palwave, '--display=window', '--adapter=cga'], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    return time.monotonic() - t0


class Desktop:
    """A private Xvfb with, as asked, a session bus, a sound server and a
    window manager."""

    def __init__(self, work, bus, sound, manager):
        self.helpers = []
        self.x = Xvfb(work)
        env = dict(os.environ, DISPLAY=self.x.display)
        for name in ['WAYLAND_DISPLAY', 'SDL_AUDIODRIVER', 'DBUS_SESSION_BUS_ADDRESS', 'PULSE_SERVER']:
            env.pop(name, None)
        runtime = tempfile.mkdtemp(dir=work)
        os.chmod(runtime, 0o700)
        env['XDG_RUNTIME_DIR'] = runtime
        if bus:
            out = subprocess.run(['dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                                 capture_output=True, text=True, check=True).stdout.split()
            env['DBUS_SESSION_BUS_ADDRESS'] = out[0]
            self.pids = [int(out[1])]
        else:
            self.pids = []
        if sound:
            pa = subprocess.Popen(['pulseaudio', '--daemonize=no', '--exit-idle-time=-1', '-n', '-L',
                                   'module-null-sink', '-L', 'module-native-protocol-unix'],
                                  env=dict(env, HOME=runtime), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.helpers.append(pa)
            socket = os.path.join(runtime, 'pulse', 'native')
            for _ in range(100):
                if os.path.exists(socket):
                    break
                time.sleep(0.05)
        if manager:
            self.helpers.append(subprocess.Popen(['openbox'], env=env, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL))
            time.sleep(1)
        self.env = env

    def stop(self):
        for p in self.helpers:
            p.terminate()
            p.wait()
        for pid in self.pids:
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        self.x.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--markdown', action='store_true')
    parser.add_argument('--palwave', default=os.path.join(ROOT, 'build/palwave'))
    args = parser.parse_args()
    for tool in ['Xvfb', 'xdotool']:
        if not shutil.which(tool):
            sys.exit('window_exit.py: needs %s' % tool)
    have = {tool: shutil.which(tool) is not None for tool in ['dbus-daemon', 'pulseaudio', 'openbox']}
    settings = [('bare Xvfb', False, False, False)]
    if have['dbus-daemon']:
        settings.append(('with a session bus', True, False, False))
    if all(have.values()):
        settings.append(('with a session bus, PulseAudio and openbox', True, True, True))
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for name, bus, sound, manager in settings:
            desktop = Desktop(work, bus, sound, manager)
            try:
                times = [esc_to_exit(args.palwave, desktop.env) for _ in range(args.runs)]
                rows.append([name, 'ESC in the picture to exit'] + ['%.3f s' % t for t in
                                                                    (statistics.median(times), min(times), max(times))])
                if sound:
                    times = [bell_run(args.palwave, desktop.env) for _ in range(args.runs)]
                    rows.append([name, 'a whole run that rings the bell (no VGA)'] +
                                ['%.3f s' % t for t in (statistics.median(times), min(times), max(times))])
            finally:
                desktop.stop()
    header = ['setting', 'what is timed', 'median', 'lowest', 'highest']
    if args.markdown:
        print(readme_table.table(header, rows))
    else:
        for row in rows:
            print('  '.join(row))


if __name__ == '__main__':
    main()
