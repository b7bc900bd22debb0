#!/usr/bin/env python3
"""The benchmarks matching a filter, run once, as a Markdown table: each
benchmark's wall and CPU time an iteration, its label and its counters.

    bench/benchmark_table.py FILTER [--repetitions N] [--markdown]

With --repetitions the medians of N runs. Runs build/bench/benchmarks
(`make bench` builds it)."""
import argparse
import json
import os
import subprocess
import sys

import readme_table

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def number(value):
    if abs(value) >= 100:
        return '{:,.0f}'.format(value).replace(',', ' ')
    if abs(value) >= 10:
        return '%.1f' % value
    return '%.3g' % value


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('filter')
    p.add_argument('--repetitions', type=int, default=1)
    p.add_argument('--markdown', action='store_true')
    p.add_argument('--benchmarks', default=os.path.join(ROOT, 'build/bench/benchmarks'))
    args = p.parse_args()
    if not os.access(args.benchmarks, os.X_OK):
        sys.exit('benchmark_table: %s is missing (make bench)' % args.benchmarks)
    command = [args.benchmarks, '--benchmark_filter=' + args.filter, '--benchmark_format=json']
    if args.repetitions > 1:
        command += ['--benchmark_repetitions=%d' % args.repetitions, '--benchmark_report_aggregates_only=true']
    out = subprocess.run(command, check=True, capture_output=True, text=True, cwd=ROOT).stdout
    runs = [b for b in json.loads(out)['benchmarks']
            if args.repetitions == 1 or b.get('aggregate_name') == 'median']
    if not runs:
        sys.exit('benchmark_table: no benchmark matches %s' % args.filter)
    skip = {'name', 'run_name', 'run_type', 'repetitions', 'repetition_index', 'threads', 'iterations', 'real_time',
            'cpu_time', 'time_unit', 'label', 'family_index', 'per_family_instance_index', 'aggregate_name',
            'aggregate_unit', 'error_occurred', 'error_message'}
    counters = []
    for b in runs:
        counters += [k for k, v in b.items() if k not in skip and isinstance(v, (int, float)) and k not in counters]
    header = ['benchmark', 'label', 'time', 'CPU'] + counters
    rows = []
    for b in runs:
        name = b['run_name'] if args.repetitions > 1 else b['name']
        unit = b.get('time_unit', 'ns')
        if b.get('error_occurred'):
            rows.append(['`%s`' % name, 'skipped: ' + b.get('error_message', ''), '', ''] + [''] * len(counters))
            continue
        rows.append(['`%s`' % name, b.get('label', ''), '%s %s' % (number(b['real_time']), unit),
                     '%s %s' % (number(b['cpu_time']), unit)] + [number(b[k]) if k in b else '' for k in counters])
    print(readme_table.table(header, rows))
    if args.repetitions > 1:
        print('\nMedians of %d repetitions.' % args.repetitions)


if __name__ == '__main__':
    main()
