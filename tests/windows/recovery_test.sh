#!/usr/bin/env bash
# Recovery files of the Windows build, under Wine: kerbolo-cli.exe writes the very bytes the
# Linux build writes for the same source and piece size (PAR2 files and record), Debian's par2
# verifies them, and the Windows repair rebuilds deleted and damaged pieces bit for bit, from its
# own files and from those par2 create made; one loss more than they hold is refused, and nothing
# is written.
#   recovery_test.sh WINE KERBOLO_CLI_EXE LINUX_KERBOLO_CLI WORK_FOLDER
set -uo pipefail
wine=$1 cli=$2 linux_cli=$3
work_parent=$4
. "$(dirname "$0")/../recovery/common.sh"
# The Windows program in the current folder, its output in a file (a Wine service it starts
# would hold a pipe open); prints the output without the console's line ends, returns its status.
windows() {
    local status=0
    "$wine" "$cli" "$@" </dev/null >"$work/windows.out" 2>&1 || status=$?
    tr -d '\r' <"$work/windows.out"
    return $status
}
# One byte of FILE at OFFSET changed to another value.
damage() {
    local old
    old=$(dd if="$1" bs=1 skip="$2" count=1 2>/dev/null | od -An -tu1)
    printf "\\$(printf %o $(((old + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
listing() { ls -lA --time-style=+%s.%N . | md5sum; }

# size | piece KB | who makes the recovery files | pieces deleted | pieces damaged | expected
while IFS='|' read -r size piece maker deleted damaged expected; do
    [[ -z $size || $size == '#'* ]] && continue
    case="$size bytes, $piece KB, $maker, deleted $deleted, damaged $damaged"
    dir=$work/windows && rm -rf "$dir" "$work/linux" && mkdir "$dir" "$work/linux"
    bytes "$size" "$size$piece" >"$dir/f.bin"
    cp "$dir/f.bin" "$work/linux/f.bin"
    # The Linux build's pieces (and its recovery files, where Kerbolo makes them) to compare with.
    linux_options=()
    [[ $maker == --recovery* ]] && linux_options=($maker)
    (cd "$work/linux" && "$linux_cli" -q split "${linux_options[@]}" f.bin "$piece" >/dev/null) ||
        { fail "$case: the Linux split failed"; continue; }
    cd "$dir"
    case $maker in
    --recovery*)
        windows -q split $maker f.bin "$piece" >/dev/null ||
            { fail "$case: split: $(cat "$work/windows.out")"; continue; }
        # The same bytes as the Linux build's, and par2 agrees with them.
        for file in "$work"/linux/f.bin.3h*; do
            cmp -s "$file" "$(basename "$file")" || fail "$case: $(basename "$file") differs from Linux's"
        done
        [ "$(ls "$work/linux" | sort)" = "$(ls . | sort)" ] ||
            fail "$case: the Windows split wrote $(ls), the Linux one $(ls "$work/linux")"
        par2 verify -q f.bin.3h.par2 >"$work/par2.out" 2>&1 ||
            fail "$case: par2 verify: $(cat "$work/par2.out")"
        ;;
    par2:*)
        windows -q split f.bin "$piece" >/dev/null || { fail "$case: split"; continue; }
        par2 create -q ${maker#par2:} f.bin.3h.par2 f.bin.3h[0-9]* >/dev/null ||
            { fail "$case: par2 create"; continue; }
        ;;
    esac
    for n in $deleted; do rm "f.bin.3h$n"; done
    for n in $damaged; do damage "f.bin.3h$n" $(($(stat -c %s "f.bin.3h$n") / 2)); done
    before=$(listing)
    verified=$(windows verify f.bin.3h0) && fail "$case: verify passed a damaged set"
    repaired=$(windows repair f.bin.3h0)
    status=$?
    if [ "$expected" = repaired ]; then
        [ $status = 0 ] || { fail "$case: repair ($status): $repaired"; cd "$work"; continue; }
        count=$(($(wc -w <<<"$deleted $damaged")))
        [[ $verified == *"$count pieces of f.bin are missing or damaged; the recovery files can rebuild them: kerbolo-cli repair f.bin.3h0"* ]] ||
            fail "$case: verify said: $verified"
        [ "$repaired" = "Success! $count missing or damaged pieces were rebuilt from the recovery files." ] ||
            fail "$case: repair said: $repaired"
        for file in "$work"/linux/f.bin.3h[0-9]*; do
            cmp -s "$file" "$(basename "$file")" || fail "$case: $(basename "$file") is not the original"
        done
        cat $(ls f.bin.3h[0-9]* | sort -t h -k 2 -n) | cmp -s - f.bin || fail "$case: the pieces do not make the source"
        [ -z "$(ls -A | grep '^\.')" ] || fail "$case: left $(ls -A | grep '^\.')"
    else
        [ $status = 1 ] || fail "$case: repair did not refuse ($status): $repaired"
        [[ $repaired == *"more recovery slices are needed"* ]] || fail "$case: repair said: $repaired"
        [ "$(listing)" = "$before" ] || fail "$case: the refused repair wrote"
    fi
    cd "$work"
done <<CASES
# a short last piece
1000001|100|--recovery 2|3|7|repaired
# pieces above 4 MiB: two slices each, so a lost piece takes two recovery slices
12000000|5000|--recovery 1|1||repaired
12000000|5000|--recovery 1|0 2||beyond
# pieces of 1 byte, and one loss more than the recovery files hold
40|0.001|--recovery 4|0 39|5 17|repaired
40|0.001|--recovery 4|0 39 2|5 17|beyond
# par2's own: a slice per piece, and slices smaller than a piece
1000000|100|par2:-b10 -c3|4|1 9|repaired
1000000|100|par2:-s25600 -c8|2 5||repaired
CASES

[ $failures = 0 ] && echo "PASS" || { echo "$failures failures"; exit 1; }
