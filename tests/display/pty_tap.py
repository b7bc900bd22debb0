#!/usr/bin/env python3
"""pty_tap.py STATE_DIR -- COMMAND...

Runs COMMAND on a pseudo-terminal of its own between it and the terminal
this runs in, passing everything through both ways (and the window size,
pixels too, on every change), and keeps watch on what COMMAND writes:

- STATE_DIR/screen: the text of the screen as COMMAND has drawn it, one
  line a row (cursor moves, characters, erase; images and other strings
  passed over), rewritten at most ten times a second when it changed;
- STATE_DIR/counts: bytes written, sixel images (with their size), sixel
  register updates (definitions alone), kitty images sent (a=T),
  DA1 queries (CSI c), as "name value" lines, rewritten with the screen
  and at the end;
- STATE_DIR/input, a named pipe: what is written to it goes to COMMAND as
  if typed (keys for a test, whatever window has the focus);
- STATE_DIR/size: "COLUMNS ROWS WIDTH HEIGHT" of the window, in cells and
  pixels, at every change.

The tests read the status line from the screen file; the benchmarks read
the counts. Strings are skipped with find(), so that a stream of images
costs this little."""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time


class Screen:
    def __init__(self):
        self.rows, self.columns = 24, 80
        self.grid = [[" "] * 80 for _ in range(24)]
        self.row = self.column = 0
        self.pending = b""  # an unfinished sequence or character
        self.string = None  # b"P", b"_" or b"]" while inside such a string
        self.string_head = b""
        self.counts = {"bytes": 0, "sixel_images": 0, "sixel_updates": 0, "kitty_images": 0, "da1_queries": 0}

    def resize(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.grid = [[" "] * columns for _ in range(rows)]
        self.row = min(self.row, rows - 1)
        self.column = min(self.column, columns - 1)

    def put(self, ch):
        if 0 <= self.row < self.rows and 0 <= self.column < self.columns:
            self.grid[self.row][self.column] = ch
        if self.column < self.columns - 1:
            self.column += 1

    def end_string(self):
        head = self.string_head
        if self.string == b"P" and b'q"' in head[:24]:
            self.counts["sixel_images"] += 1
        elif self.string == b"P" and b"q#" in head[:24]:
            # Register definitions alone (palette mode's updates).
            self.counts["sixel_updates"] += 1
        elif self.string == b"_" and head.startswith(b"G") and b"a=T" in head[:64]:
            self.counts["kitty_images"] += 1
        self.string = None
        self.string_head = b""

    def csi(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(b";")] if params else []
        n = numbers[0] if numbers and numbers[0] else 1
        if final == b"H" or final == b"f":
            self.row = (numbers[0] if numbers and numbers[0] else 1) - 1
            self.column = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
        elif final == b"C":
            self.column = min(self.columns - 1, self.column + n)
        elif final == b"D":
            self.column = max(0, self.column - n)
        elif final == b"J" and numbers[:1] == [2]:
            self.grid = [[" "] * self.columns for _ in range(self.rows)]
        elif final == b"K":
            for c in range(self.column, self.columns):
                if 0 <= self.row < self.rows:
                    self.grid[self.row][c] = " "
        elif final == b"c" and not params:
            self.counts["da1_queries"] += 1

    def feed(self, data):
        self.counts["bytes"] += len(data)
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            if self.string is not None:
                end = data.find(b"\x1b\\", i)
                bel = data.find(b"\x07", i) if self.string == b"]" else -1
                if bel >= 0 and (end < 0 or bel < end):
                    end, skip = bel, 1
                else:
                    skip = 2
                if len(self.string_head) < 64:
                    self.string_head += data[i:end if end >= 0 else n][:64 - len(self.string_head)]
                if end < 0:
                    # An ESC at the very end may begin the terminator.
                    if data.endswith(b"\x1b"):
                        self.pending = b"\x1b"
                    return
                i = end + skip
                self.end_string()
                continue
            b = data[i]
            if b == 0x1b:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                kind = data[i + 1:i + 2]
                if kind in (b"P", b"_", b"]"):
                    self.string = kind
                    i += 2
                    continue
                if kind == b"[":
                    j = i + 2
                    while j < n and not (0x40 <= data[j] <= 0x7E):
                        j += 1
                    if j >= n:
                        self.pending = data[i:]
                        return
                    params = data[i + 2:j]
                    if params[:1] in (b"?", b">", b"=", b"<"):
                        pass  # modes and queries: no text
                    else:
                        self.csi(params, data[j:j + 1])
                    i = j + 1
                    continue
                i += 2  # ESC and one byte: nothing on the screen
                continue
            if b < 0x20 or b == 0x7F:
                if b == 0x0D:
                    self.column = 0
                elif b == 0x0A:
                    self.row = min(self.rows - 1, self.row + 1)
                elif b == 0x08:
                    self.column = max(0, self.column - 1)
                i += 1
                continue
            if b < 0x80:
                j = i
                while j < n and 0x20 <= data[j] < 0x7F:
                    j += 1
                for ch in data[i:j].decode("ascii"):
                    self.put(ch)
                i = j
                continue
            length = 2 if b >= 0xC0 else 1
            if b >= 0xE0:
                length = 3
            if b >= 0xF0:
                length = 4
            if i + length > n:
                self.pending = data[i:]
                return
            self.put(data[i:i + length].decode("utf-8", "replace"))
            i += length

    def text(self):
        return "\n".join("".join(r).rstrip() for r in self.grid) + "\n"


def write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    state, command = sys.argv[1], sys.argv[3:]
    assert sys.argv[2] == "--", __doc__
    screen = Screen()

    def window_size():
        try:
            return fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
        except OSError:
            return struct.pack("HHHH", 24, 80, 0, 0)

    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)

    def resize(*_):
        size = window_size()
        fcntl.ioctl(master, termios.TIOCSWINSZ, size)
        rows, columns, xpixels, ypixels = struct.unpack("HHHH", size)
        screen.resize(rows, columns)
        write_atomic(os.path.join(state, "size"), "%d %d %d %d\n" % (columns, rows, xpixels, ypixels))
        try:
            os.kill(pid, signal.SIGWINCH)
        except OSError:
            pass

    fifo = os.path.join(state, "input")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    typed = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    resize()
    signal.signal(signal.SIGWINCH, resize)
    saved = None
    try:
        saved = termios.tcgetattr(0)
        raw = termios.tcgetattr(0)
        raw[0] &= ~(termios.ICRNL | termios.IXON | termios.ISTRIP | termios.BRKINT)
        raw[1] &= ~termios.OPOST
        raw[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN)
        termios.tcsetattr(0, termios.TCSANOW, raw)
    except termios.error:
        pass

    last_written, shown = 0.0, None

    def save(force=False):
        nonlocal last_written, shown
        now = time.monotonic()
        if not force and now - last_written < 0.1:
            return
        last_written = now
        text = screen.text()
        if text != shown or force:
            write_atomic(os.path.join(state, "screen"), text)
            shown = text
        write_atomic(os.path.join(state, "counts"), "".join("%s %d\n" % kv for kv in screen.counts.items()))

    inputs = [0, typed]
    try:
        while True:
            try:
                ready, _, _ = select.select(inputs + [master], [], [], 0.1)
            except InterruptedError:
                continue
            if master in ready:
                try:
                    data = os.read(master, 1 << 16)
                except OSError:
                    break
                if not data:
                    break
                view = memoryview(data)
                while view:
                    try:
                        view = view[os.write(1, view):]
                    except BlockingIOError:
                        select.select([], [1], [])
                screen.feed(data)
            for source in [i for i in inputs if i in ready]:
                data = os.read(source, 4096)
                if data:
                    os.write(master, data)
                else:
                    inputs.remove(source)  # standard input at its end
            save()
    finally:
        save(force=True)
        if saved:
            termios.tcsetattr(0, termios.TCSANOW, saved)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
