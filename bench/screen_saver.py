#!/usr/bin/python3
"""A stand-in for a desktop's screen saver on the session bus
(org.freedesktop.ScreenSaver, as GNOME, KDE and Xfce offer it), for
bench/window_exit.py: SDL asks it to hold the screen saver off while a
window is open and lets go at the end. Each call is answered after
--delay seconds, as a busy or slowly started service would, and written
to --log with the moment it came ("Inhibit 1798743314.668", "UnInhibit
..."), so that the benchmark can tell whether a run let go before it
ended. A caller that leaves the bus without letting go is logged too
("gone"), as a real service drops its hold then.

    /usr/bin/python3 bench/screen_saver.py --log FILE [--delay 0]

Needs python3-dbus and python3-gi (Debian's; run with Debian's python3).
"""
import argparse
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'org.freedesktop.ScreenSaver'


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, path, log, delay):
        super().__init__(bus, path)
        self.bus = bus
        self.log = log
        self.delay = delay
        self.holders = {}
        self.next_cookie = 1

    def note(self, what):
        with open(self.log, 'a') as f:
            f.write('%s %.3f\n' % (what, time.time()))

    def answer_later(self, reply, *values):
        GLib.timeout_add(int(self.delay * 1000), lambda: (reply(*values), False)[1])

    @dbus.service.method(NAME, in_signature='ss', out_signature='u', sender_keyword='sender',
                         async_callbacks=('reply', 'error'))
    def Inhibit(self, application, reason, sender=None, reply=None, error=None):
        cookie = self.next_cookie
        self.next_cookie += 1
        self.holders[cookie] = sender
        self.note('Inhibit')
        # The hold ends when its holder leaves the bus, let go or not.
        self.bus.watch_name_owner(sender, lambda owner, c=cookie: self.gone(c) if not owner else None)
        self.answer_later(reply, dbus.UInt32(cookie))

    @dbus.service.method(NAME, in_signature='u', out_signature='', async_callbacks=('reply', 'error'))
    def UnInhibit(self, cookie, reply=None, error=None):
        if self.holders.pop(int(cookie), None) is not None:
            self.note('UnInhibit')
        self.answer_later(reply)

    @dbus.service.method(NAME, in_signature='', out_signature='', async_callbacks=('reply', 'error'))
    def SimulateUserActivity(self, reply=None, error=None):
        self.answer_later(reply)

    def gone(self, cookie):
        if self.holders.pop(cookie, None) is not None:
            self.note('gone')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--log', required=True)
    parser.add_argument('--delay', type=float, default=0)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)  # noqa: F841 (held while we run)
    ScreenSaver(bus, '/org/freedesktop/ScreenSaver', args.log, args.delay)
    with open(args.log, 'a') as f:
        f.write('ready %.3f\n' % time.time())
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
