"""Markdown tables for bench/README.md: the measuring scripts print theirs
with --markdown, and bench/update-readme puts each in its place under a
line that says when, where, under what load and by which command."""
import os
import time


def machine():
    model = 'unknown CPU'
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    model = line.split(':', 1)[1].strip()
                    break
    except OSError:
        pass
    return '%s, %d cores' % (model, os.cpu_count() or 0)


def load():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def now():
    return time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())


def table(header, rows):
    lines = ['| ' + ' | '.join(header) + ' |', '|' + '---|' * len(header)]
    lines += ['| ' + ' | '.join(str(c) for c in row) + ' |' for row in rows]
    return '\n'.join(lines)
