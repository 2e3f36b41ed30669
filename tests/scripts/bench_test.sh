#!/usr/bin/env bash
# The benchmark script: usage and wrong usage start no work; a small real run prints its table.
#   bench_test.sh PATH/TO/bench/run.sh PATH/TO/kerbolo-cli
set -uo pipefail
bench=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BENCH_DIR=$work
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

while IFS='|' read -r arguments status first_line; do
    [[ -z $arguments || $arguments == '#'* ]] && continue
    eval "set -- $arguments"
    "$bench" "$@" >"$work/out" 2>"$work/err"
    actual=$?
    [ "$actual" = "$status" ] || fail "$arguments: status $actual, expected $status"
    output=$(cat "$work/out" "$work/err")
    [ "$(head -n 1 <<<"$output")" = "$first_line" ] ||
        fail "$arguments: first line '$(head -n 1 <<<"$output")'"
    grep -q 'Making a' <<<"$output" && fail "$arguments: work started"
    [ -z "$(ls -A "$work" | grep -v '^out$\|^err$')" ] || fail "$arguments: files left in $work"
done <<CASES
# arguments|exit status|first line printed
--help|0|Usage: bench/run.sh PATH/TO/kerbolo-cli [SIZE_MIB] [RUNS]
-h|0|Usage: bench/run.sh PATH/TO/kerbolo-cli [SIZE_MIB] [RUNS]
|2|bench/run.sh: takes the kerbolo-cli program and up to two numbers
no-such-program|2|bench/run.sh: 'no-such-program' is not an executable program
'$cli' 0|2|bench/run.sh: SIZE_MIB and RUNS are whole numbers above zero, not '0'
'$cli' 4 many|2|bench/run.sh: SIZE_MIB and RUNS are whole numbers above zero, not 'many'
'$cli' 1 2 3|2|bench/run.sh: takes the kerbolo-cli program and up to two numbers
CASES

# A real run, as small as it gets: every operation has its row.
BENCH_XFS=0 "$bench" "$cli" 2 1 >"$work/out" 2>&1 || fail "a 2 MiB run failed: $(cat "$work/out")"
grep -q '^2 MiB source, 1 runs each' "$work/out" || fail "no summary line: $(cat "$work/out")"
for operation in split_1400K split_1400K_norec split_100M join_1400K join_1400K_norec split_1K \
    split_1900000K; do
    grep -qE "^\| $operation +\| " "$work/out" || fail "no row for $operation"
done
[ -z "$(ls -A "$work" | grep -v '^out$\|^err$')" ] || fail "the run left files in $work"

((failures == 0)) && echo "bench script: all cases as expected"
exit $((failures > 0))
