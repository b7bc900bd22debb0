"""What several benchmark scripts share: the processes below one, the CPU a
process has used, and a build of an older commit to compare with."""

import glob
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu_seconds(pid):
    """CPU time of all the threads of `pid` so far, in seconds."""
    total = 0
    for f in glob.glob('/proc/%d/task/*/schedstat' % pid):
        try:
            with open(f) as fh:
                total += int(fh.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread gone meanwhile
    return total / 1e9


def children_of():
    """Every process's children, by the parent's pid, as they are now."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as fh:
                stat = fh.read()
        except OSError:
            continue
        parent = int(stat[stat.rindex(')') + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    return children


def subtree(root, children):
    """root and every process below it in `children`."""
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def descendants(root):
    """root and every process below it."""
    return subtree(root, children_of())


def build_commit(rev, work):
    """Builds build/palwave of commit `rev` in a tree of its own under
    `work`: its name for a table and the program."""
    tree = os.path.join(work, 'tree-' + rev)
    os.makedirs(tree)
    archive = subprocess.run(['git', '-C', ROOT, 'archive', rev], check=True, capture_output=True).stdout
    subprocess.run(['tar', '-x', '-C', tree], input=archive, check=True)
    subprocess.run(['make', '-C', tree, '-j6', 'build/palwave'], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    short = subprocess.run(['git', '-C', ROOT, 'log', '-1', '--format=%h (%cs)', rev], check=True,
                           capture_output=True, text=True).stdout.strip()
    return 'commit ' + short, os.path.join(tree, 'build/palwave')
