#!/usr/bin/env bash
# tools/run-unit-tests and tools/run-tests count honestly: every shard's
# passes and failures, a crashed shard as a failure, the steps' counts, in
# the closing lines. A stand-in for the unit tests prints as gtest does.
set -uo pipefail
suite=run-tests
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../lib.sh"
tools="$(dirname "$0")/../../tools"
cat >"$work/unit" <<'STANDIN'
#!/usr/bin/env bash
# shard 0 passes two, shard 1 passes one and fails one, shard 2 passes one and crashes
case "$GTEST_SHARD_INDEX" in
0) echo "[       OK ] A.a (5 ms)"; echo "[       OK ] A.b (700 ms)"; echo "[  PASSED  ] 2 tests." ;;
1) echo "[       OK ] B.a (1 ms)"; echo "[  FAILED  ] B.b (2 ms)"; echo "[  PASSED  ] 1 test."
   echo "[  FAILED  ] 1 test, listed below:"; echo "[  FAILED  ] B.b"; exit 1 ;;
2) echo "[       OK ] C.a (3 ms)"; echo "[ RUN      ] C.b"; kill -SEGV $$ ;;
esac
STANDIN
chmod +x "$work/unit"

unit_counts() {
    local out status
    out=$("$tools/run-unit-tests" "$work/unit" --shards 3 2>&1)
    status=$?
    [ "$status" -ne 0 ] && grep -qx 'unit tests: 4 passed, 2 failed (1 shards ended without their summary)' <<<"$out" &&
        grep -q 'the shard ended in C.b' <<<"$out" && grep -q '0.7 s A.b' <<<"$out" ||
        { echo "$out" | sed 's/^/  | /'; return 1; }
}
check "the shards' passes and failures summed, a crash counted and named" unit_counts

suite_counts() {
    local out
    out=$(PALWAVE_TEST_SHARDS=3 "$tools/run-tests" "$work/unit" -- 'echo "3 passed, 1 failed"; exit 1' 'echo "5 passed, 0 failed"' 'exit 3' 2>&1)
    tail -n1 <<<"$out" | grep -qx 'tests: 12 passed, 4 failed' || { echo "$out" | tail -n3 | sed 's/^/  | /'; return 1; }
}
check "make test's closing line sums the shards and every step" suite_counts
finish
