#!/usr/bin/env bash
# Ctrl-C as Wine delivers it (SIGINT to the process becomes the console's CTRL_C_EVENT): a split
# stopped mid-way leaves nothing of its own, a join stopped mid-way leaves the old output. And a
# kill: a killed join's temporary goes with its handle, a killed split's staging folder goes with
# the next split of that name.
# Usage: ctrl_c_test.sh WINE KERBOLO_CLI_EXE WORK_FOLDER
set -euo pipefail
wine=$1 cli=$2
work=$(mktemp -d "$3/ctrl-c.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; ls -la >&2; exit 1; }

# Starts the program in the background; waits until `ready` (a shell pattern) names a file,
# then sends `signal` and, for SIGINT, checks the exit status (128 + 2). With `written=1`, waits
# until that file holds bytes.
interrupt() {
    stop INT "$@"
}
there() {
    [ -n "$(find . -maxdepth 1 -name "$1" ${written:+-size +0c} -print -quit)" ]
}
stop() {
    local signal=$1 ready=$2
    shift 2
    "$wine" "$cli" "$@" </dev/null >out 2>err &
    local pid=$! status=0
    for _ in $(seq 400); do
        there "$ready" && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.05
    done
    there "$ready" || fail "$* never started: no $ready"
    kill -$signal $pid
    wait $pid || status=$?
    if [ "$signal" = INT ]; then
        [ $status -eq 130 ] || fail "$* ended with $status, not 130"
        grep -q . err || fail "$* said nothing"
    fi
    rm -f out err
}

truncate -s 3G big
interrupt 'big.3h*' split big 100000
[ "$(ls -A)" = big ] || fail "the stopped split left files"

truncate -s 1G big
"$wine" "$cli" split big 100000 </dev/null >/dev/null || fail "split"
printf 'the old output' >out.bin
before=$(ls -A)
interrupt '.kerbolo-*' join big.3h0 out.bin
[ "$(cat out.bin)" = "the old output" ] || fail "the stopped join changed the old output"
[ "$(ls -A)" = "$before" ] || fail "the stopped join left files"
# Killed once it writes: the temporary is made and then marked for deletion, and a kill between
# the two leaves it for the next join to that output to remove (a test of its own).
written=1 stop KILL '.kerbolo-*' join big.3h0 out.bin
# The system closes a killed process's handles once it sees it gone, and a file marked for
# deletion goes with its last handle.
for _ in $(seq 400); do
    [ "$(ls -A)" = "$before" ] && break
    sleep 0.05
done
[ "$(cat out.bin)" = "the old output" ] || fail "the killed join changed the old output"
[ "$(ls -A)" = "$before" ] || fail "the killed join left files"
# Killed as soon as its temporary shows, perhaps before the mark: the next join leaves nothing.
stop KILL '.kerbolo-*' join big.3h0 out.bin
"$wine" "$cli" join big.3h0 out.bin </dev/null >/dev/null || fail "a join after a killed one"
[ "$(ls -A)" = "$before" ] || fail "a join after a killed one left files"
cmp -s out.bin big || fail "a join after a killed one joined other bytes"

rm -f big.3h* out.bin
stop KILL 'big.3h*' split big 100000
compgen -G '.kerbolo-*' >/dev/null || fail "the killed split left no staging folder to find"
"$wine" "$cli" split big 100000 </dev/null >/dev/null || fail "split after a killed one"
[ "$(ls -A | grep -c '^\.kerbolo-')" -eq 0 ] || fail "the killed split's staging folder stayed"
"$wine" "$cli" verify big.3h0 </dev/null >/dev/null || fail "the set after a killed split"
echo "Ctrl-C and kills: split and join stopped and cleaned up"
