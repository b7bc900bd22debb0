#!/usr/bin/env python3
"""terminal_answers.py FILE

Asks the terminal it runs in the questions palwave asks before its first
frame (colour depth, sixel colour registers and their mode, the largest
image, colours 0-15 and the background, reverse video, DA1 last) and
writes its answers to FILE, as they came, up to DA1's answer or 2 s."""
import os
import select
import sys
import termios
import time
import tty

QUESTIONS = (
    "\x1b[38:2::1:2:3m\x1bP$qm\x1b\\\x1b[0m"
    "\x1b[?1070$p\x1b[?5$p"
    "\x1b[?1;1;0S\x1b[?1;4;0S\x1b[?2;1;0S"
    "\x1b]4" + "".join(";%d;?" % i for i in range(16)) + "\x1b\\"
    "\x1b]11;?\x1b\\"
    "\x1b[c"
)


def main():
    fd = os.open("/dev/tty", os.O_RDWR)
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        os.write(fd, QUESTIONS.encode())
        got = b""
        end = time.time() + 2
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                got += os.read(fd, 4096)
                da1 = got.rfind(b"\x1b[?")
                if da1 >= 0 and got.endswith(b"c") and b"$" not in got[da1:] and b"S" not in got[da1:]:
                    break
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)
    with open(sys.argv[1], "wb") as f:
        f.write(got)


main()
