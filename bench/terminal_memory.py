#!/usr/bin/env python3
"""The terminal view's memory at sizes from 80 x 25 to the largest a
terminal can say (65535 x 65535): the peak resident size of
`--display=terminal --limit=SECONDS D` on a pseudo-terminal of that size,
what it writes to it, and how it ended.

For each build given (this tree's build/palwave, then each --before OTHER or
--before-commit REV, built from `git archive` in a temporary folder):

    bench/terminal_memory.py [--seconds 3] [--sizes 80x25,200x60,2000x2000,65535x65535]
                             [--before OTHER/palwave]... [--before-commit REV]... [--markdown]
"""
import argparse
import fcntl
import os
import pty
import resource
import select
import struct
import sys
import tempfile
import termios

import readme_table
from bench_tools import build_commit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(program, columns, rows, seconds):
    """Peak RSS in kB, bytes written to the terminal, and how the run ended."""
    pid, master = pty.fork()
    if pid == 0:
        # The size is the terminal's before the program asks for it.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
        os.execv(program, [program, '--display=terminal', '--limit=%g' % seconds, 'D'])
    written = 0
    while True:
        ready, _, _ = select.select([master], [], [], seconds + 30)
        if not ready:
            os.kill(pid, 9)
            break
        try:
            data = os.read(master, 1 << 16)
        except OSError:
            break
        if not data:
            break
        written += len(data)
    _, status, usage = os.wait4(pid, 0)
    os.close(master)
    if os.WIFEXITED(status):
        ended = 'status %d' % os.WEXITSTATUS(status)
    else:
        ended = 'signal %d' % os.WTERMSIG(status)
    return usage.ru_maxrss, written, ended


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--program', default=os.path.join(ROOT, 'build/palwave'))
    p.add_argument('--before', action='append', default=[])
    p.add_argument('--before-commit', action='append', default=[])
    p.add_argument('--seconds', type=float, default=3)
    p.add_argument('--sizes', default='80x25,200x60,2000x2000,65535x65535')
    p.add_argument('--markdown', action='store_true')
    args = p.parse_args()
    sizes = [tuple(int(n) for n in s.split('x')) for s in args.sizes.split(',')]
    builds = [('this build', args.program)] + [('before: ' + b, b) for b in args.before]
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for rev in args.before_commit:
            builds.append(build_commit(rev, work))
        for name, program in builds:
            if not os.access(program, os.X_OK):
                sys.exit('terminal_memory: %s is missing (make build)' % program)
            for columns, rows_ in sizes:
                rss, written, ended = run(os.path.abspath(program), columns, rows_, args.seconds)
                rows.append([name, '%d x %d' % (columns, rows_), '%.1f MB' % (rss / 1024),
                             '%.1f MB' % (written / 1e6), ended])
    header = ['build', 'terminal', 'peak resident size', 'written to the terminal', 'ended']
    if args.markdown:
        print(readme_table.table(header, rows))
        print()
        print('One run of %g s of machine time (status 124: the limit) at each size, one after the other.' %
              args.seconds)
    else:
        for row in rows:
            print('  '.join(str(c) for c in row))


if __name__ == '__main__':
    main()
