#!/usr/bin/env python3
"""How long the window's process lives on after ESC: from the key sent to
the process's exit, wall time, median, lowest and highest of --runs.

Each setting gets its own Xvfb and, where asked, what a desktop adds to
SDL's start and end: a session bus (SDL holds the screen saver off and
looks for an input method through it), a screen-saver service on it
(bench/screen_saver.py, answering at once or after a second), the IBus
input method (XMODIFIERS=@im=ibus), a PulseAudio server on a null sink
in a private XDG_RUNTIME_DIR, the openbox window manager, or a Wayland
compositor (weston, nested in the Xvfb) whose Xwayland the window opens
on, WAYLAND_DISPLAY set, as on a Wayland desktop, or with no X server for
the window at all (DISPLAY unset: SDL's wayland driver, libdecor's
decorations; the keys go to the Xvfb, whose keyboard is weston's). Some settings start
the run differently: from a terminal (standard output and error a pty),
without D (the title, a key, then the picture), or through `make run`.
A setting whose programs are not installed is left out. The run after a
bell is the refused adapter's (bell, message, exit): its whole run is
timed, as no ESC comes.

A run must still be going when ESC is sent: one that ended before (a key
the display server holds down as the window gains focus ends it at once;
xdotool, sending to the focused window through XTEST, can die of the
window's going between the press and the release) is an error, not a
figure. ESC is released after each run for that reason. With the screen-saver service, the last
column says what it saw of each run's hold: let go by the run itself
(UnInhibit) or dropped as the run left the bus (gone).

    bench/window_exit.py [--runs 5] [--markdown] [--palwave build/palwave] [--only WORD]
"""
import argparse
import os
import pty
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_table  # noqa: E402
from display_cpu import Xvfb  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYSTEM_PYTHON = '/usr/bin/python3'


def xdotool(env, *args):
    return subprocess.run(['xdotool', *args], env=env, capture_output=True, text=True).stdout.strip()


def window_of(env, deadline):
    while time.monotonic() < deadline:
        found = xdotool(env, 'search', '--name', '^Palette_Wave$').split()
        if found:
            return found[0]
        time.sleep(0.05)
    return None


class Drain:
    """Reads a pty's far side until it closes, so that the run never waits
    on a full terminal."""

    def __init__(self, fd):
        self.fd = fd
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while True:
            try:
                if not os.read(self.fd, 65536):
                    break
            except OSError:
                break

    def close(self):
        os.close(self.fd)


def esc_to_exit(command, env, start, on_pty, keyboard=None):
    """Seconds from ESC to the exit of a window run in the picture. With
    `keyboard` (the environment of the X server whose keyboard a Wayland
    compositor nested in it takes), the keys go there, to the window that
    has the compositor's focus."""
    drain = None
    if on_pty:
        far, near = pty.openpty()
        run = subprocess.Popen(command, env=env, stdin=near, stdout=near, stderr=near, start_new_session=True)
        os.close(near)
        drain = Drain(far)
    else:
        run = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if keyboard:
            window = None
            time.sleep(3)  # no X window to wait for
        else:
            window = window_of(env, time.monotonic() + 60)
            if not window:
                raise RuntimeError('no window')
            time.sleep(1.5)
        for key in start:  # the title's key, then into the picture
            press(keyboard or env, window, key)
            time.sleep(1.5)
        if run.poll() is not None:
            raise RuntimeError('the run ended before ESC (status %d)' % run.returncode)
        # A blocking wait sees the exit at once (a wait with a timeout polls).
        watchdog = threading.Timer(30, run.kill)
        watchdog.start()
        t0 = time.monotonic()
        xdotool(keyboard or env, 'key', *(['--window', window] if window else []), 'Escape')
        run.wait()
        took = time.monotonic() - t0
        watchdog.cancel()
        # xdotool may have died of the window's going between the press and
        # the release, leaving ESC down for the next window.
        xdotool(keyboard or env, 'keyup', 'Escape')
        return took
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
        if drain:
            drain.close()


def press(env, window, key):
    xdotool(env, 'key', *(['--window', window] if window else []), key)
    xdotool(env, 'keyup', key)


def bell_run(palwave, env):
    """Seconds of a whole run that rings the bell and exits (no VGA)."""
    t0 = time.monotonic()
    subprocess.run([palwave, '--display=window', '--adapter=cga'], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    return time.monotonic() - t0


def wait_for(test, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(0.05)
    raise RuntimeError(what + ' did not start')


class Desktop:
    """A private Xvfb with, as asked, a session bus, a screen-saver service,
    an input method, a sound server, a window manager or a Wayland
    compositor with Xwayland."""

    def __init__(self, work, bus=False, saver=None, ime=False, sound=False, manager=False, wayland=False,
                 xwayland=True):
        self.helpers = []
        self.keyboard = None
        self.pids = []
        self.saver_log = None
        self.x = Xvfb(work)
        env = dict(os.environ, DISPLAY=self.x.display)
        for name in ['WAYLAND_DISPLAY', 'SDL_AUDIODRIVER', 'DBUS_SESSION_BUS_ADDRESS', 'PULSE_SERVER', 'XMODIFIERS',
                     'SDL_IM_MODULE', 'GTK_IM_MODULE', 'QT_IM_MODULE', 'SDL_VIDEODRIVER']:
            env.pop(name, None)
        runtime = tempfile.mkdtemp(dir=work)
        os.chmod(runtime, 0o700)
        env['XDG_RUNTIME_DIR'] = runtime
        try:
            if bus:
                out = subprocess.run(['dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                                     capture_output=True, text=True, check=True).stdout.split()
                env['DBUS_SESSION_BUS_ADDRESS'] = out[0]
                self.pids.append(int(out[1]))
            if saver is not None:
                self.saver_log = os.path.join(runtime, 'screen-saver.log')
                self.helpers.append(subprocess.Popen(
                    [SYSTEM_PYTHON, os.path.join(ROOT, 'bench/screen_saver.py'), '--log', self.saver_log,
                     '--delay', str(saver)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                wait_for(lambda: os.path.exists(self.saver_log), 10, 'the screen-saver service')
            if ime:
                # IBus keeps its address in the home's config, where SDL looks.
                env['HOME'] = runtime
                self.helpers.append(subprocess.Popen(['ibus-daemon', '--xim', '--panel=disable', '--replace'],
                                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                config = os.path.join(runtime, '.config/ibus/bus')
                wait_for(lambda: os.path.isdir(config) and os.listdir(config), 10, 'ibus-daemon')
                time.sleep(1)
                env['XMODIFIERS'] = '@im=ibus'
            if sound:
                pa = subprocess.Popen(['pulseaudio', '--daemonize=no', '--exit-idle-time=-1', '-n', '-L',
                                       'module-null-sink', '-L', 'module-native-protocol-unix'],
                                      env=dict(env, HOME=runtime), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
                self.helpers.append(pa)
                socket = os.path.join(runtime, 'pulse', 'native')
                wait_for(lambda: os.path.exists(socket), 5, 'pulseaudio')
            if manager:
                self.helpers.append(subprocess.Popen(['openbox'], env=env, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL))
                time.sleep(1)
            if wayland:
                log = os.path.join(runtime, 'weston.log')
                with open(log, 'w') as f:
                    self.helpers.append(subprocess.Popen(
                        ['weston', '--backend=x11-backend.so', '--socket=wayland-bench', '--idle-time=0',
                         '--width=1280', '--height=1000'] + (['--xwayland'] if xwayland else []),
                        env=env, stdout=f, stderr=f))
                display = []

                def listening():
                    if not xwayland:
                        return os.path.exists(os.path.join(runtime, 'wayland-bench'))
                    found = re.findall(r'xserver listening on display (:\d+)', open(log).read())
                    display[:] = found
                    return bool(found)

                wait_for(listening, 10, 'weston')
                if xwayland:
                    env['DISPLAY'] = display[0]
                else:
                    # No X server for the window: the keys go to the Xvfb,
                    # whose keyboard is the compositor's.
                    self.keyboard = dict(env)
                    xdotool(self.keyboard, 'mousemove', '1270', '990')
                    del env['DISPLAY']
                env['WAYLAND_DISPLAY'] = 'wayland-bench'
        except Exception:
            self.env = env
            self.stop()
            raise
        self.env = env

    def saver_says(self):
        """What the screen-saver service saw of the runs' holds, counted."""
        if not self.saver_log:
            return ''
        words = [line.split()[0] for line in open(self.saver_log)]
        return ', '.join('%s %d' % (w, words.count(w)) for w in ['Inhibit', 'UnInhibit', 'gone'] if w in words)

    def stop(self):
        for p in reversed(self.helpers):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for pid in self.pids:
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        self.x.stop()


# name, what the desktop has, how the run is started (pty, keys before the
# picture, through make), the programs it needs.
SETTINGS = [
    ('bare Xvfb', {}, {}, []),
    ('from a terminal (stdout and stderr a pty)', {}, {'pty': True}, []),
    ('without D: the title, Space, then the picture', {}, {'title': True}, []),
    ('through make run', {}, {'make': True}, ['make']),
    ('with a session bus', {'bus': True}, {}, ['dbus-daemon']),
    ('with a session bus and a screen-saver service', {'bus': True, 'saver': 0}, {}, ['dbus-daemon', SYSTEM_PYTHON]),
    ('with a session bus and a screen-saver service answering after 1 s', {'bus': True, 'saver': 1}, {},
     ['dbus-daemon', SYSTEM_PYTHON]),
    ('with a session bus and IBus (XMODIFIERS=@im=ibus)', {'bus': True, 'ime': True}, {},
     ['dbus-daemon', 'ibus-daemon']),
    ('with a session bus, PulseAudio and openbox', {'bus': True, 'sound': True, 'manager': True}, {},
     ['dbus-daemon', 'pulseaudio', 'openbox']),
    ('on Xwayland under weston (WAYLAND_DISPLAY set), with a session bus', {'bus': True, 'wayland': True}, {},
     ['dbus-daemon', 'weston', 'Xwayland']),
    ('on weston through Wayland (DISPLAY unset, libdecor), with a session bus',
     {'bus': True, 'wayland': True, 'xwayland': False}, {}, ['dbus-daemon', 'weston']),
]


def has(tool):
    if tool == SYSTEM_PYTHON:
        return subprocess.run([tool, '-c', 'import dbus, gi'], capture_output=True).returncode == 0
    return shutil.which(tool) is not None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--markdown', action='store_true')
    parser.add_argument('--palwave', default=os.path.join(ROOT, 'build/palwave'))
    parser.add_argument('--only', help='only the settings whose name holds this')
    args = parser.parse_args()
    for tool in ['Xvfb', 'xdotool']:
        if not shutil.which(tool):
            sys.exit('window_exit.py: needs %s' % tool)
    rows = []
    left_out = []
    with tempfile.TemporaryDirectory() as work:
        for name, desktop_has, start, needs in SETTINGS:
            if args.only and args.only not in name:
                continue
            missing = [tool for tool in needs if not has(tool)]
            if missing:
                left_out.append('%s (needs %s)' % (name, ', '.join(missing)))
                continue
            command = [args.palwave, '--display=window', '--scale=2'] + ([] if start.get('title') else ['D'])
            if start.get('make'):
                command = ['make', '-s', '-C', ROOT, 'run', 'ARGS=' + ' '.join(command[1:])]
            keys = ['space'] if start.get('title') else []
            times = []
            desktop = None
            print('window_exit.py: ' + name, file=sys.stderr)
            try:
                desktop = Desktop(work, **desktop_has)
                for _ in range(args.runs):
                    times.append(esc_to_exit(command, desktop.env, keys, start.get('pty', False), desktop.keyboard))
                saw = desktop.saver_says()
                rows.append([name, 'ESC in the picture to exit'] +
                            ['%.3f s' % t for t in (statistics.median(times), min(times), max(times))] + [saw])
                if desktop_has.get('sound'):
                    times = [bell_run(args.palwave, desktop.env) for _ in range(args.runs)]
                    rows.append([name, 'a whole run that rings the bell (no VGA)'] +
                                ['%.3f s' % t for t in (statistics.median(times), min(times), max(times))] + [''])
            except RuntimeError as e:
                rows.append([name, 'failed after %d runs: %s' % (len(times), e), '', '', '', ''])
            finally:
                if desktop:
                    desktop.stop()
    header = ['setting', 'what is timed', 'median', 'lowest', 'highest', 'the screen saver saw']
    if not any(row[-1] for row in rows):
        header.pop()
        rows = [row[:-1] for row in rows]
    if args.markdown:
        print(readme_table.table(header, rows))
    else:
        for row in rows:
            print('  '.join(row))
    for name in left_out:
        print('left out: ' + name, file=sys.stderr)


if __name__ == '__main__':
    main()
