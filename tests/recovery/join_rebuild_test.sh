#!/usr/bin/env bash
# kerbolo-cli join of a broken set with recovery files beside it: the lost and damaged pieces
# are rebuilt into the output, which is the source bit for bit, and the set is left exactly as
# it was; one loss too many is refused with how many more pieces would have to be whole, and no
# output is made. Also: recovery files that par2 made (Kerbolo's pieces, other tools' volumes),
# an output written in place (a pipe), an output named as a lost piece, and kills during a
# repair, after which nothing is lost and nothing of it is left.
#   join_rebuild_test.sh PATH/TO/kerbolo-cli
set -uo pipefail
cli=$1
. "$(dirname "$0")/common.sh"
listing() { folder_state "$1" | md5sum; }
# One byte of `file` at `at` changed to another value.
damage() {
    local old
    old=$(dd if="$1" bs=1 skip="$2" count=1 2>/dev/null | od -An -tu1)
    printf "\\$(printf %o $(((old + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# size | piece KB | recovery | the set's files lost (-) or damaged (~), by number | expected
while IFS='|' read -r size piece recovery broken expected; do
    [[ -z $size || $size == '#'* ]] && continue
    case="$size bytes in $piece KB pieces, --recovery $recovery, broken $broken"
    dir=$work/set && rm -rf "$dir" "$work/out" && mkdir "$dir" "$work/out"
    bytes "$size" "$size$piece$broken" >"$work/source"
    cp "$work/source" "$dir/f.bin"
    "$cli" -q split --recovery "$recovery" "$dir/f.bin" "$piece" >/dev/null ||
        { fail "$case: the split failed"; continue; }
    rm "$dir/f.bin"
    for mark in $broken; do
        case $mark in
        -*) rm "$dir/f.bin.3h${mark#-}" ;;
        ~*) damage "$dir/f.bin.3h${mark#\~}" 0 ;;
        esac
    done
    before=$(listing "$dir")
    "$cli" join "$dir/f.bin.3h1" "$work/out/f.bin" >"$work/said" 2>&1
    status=$?
    [ "$(listing "$dir")" = "$before" ] || fail "$case: the join changed the set"
    if [ "$expected" = beyond ]; then
        [ $status = 1 ] || fail "$case: the join did not refuse: $(cat "$work/said")"
        grep -q 'The recovery files beside the set cannot rebuild it: 1 more of its pieces' \
            "$work/said" || fail "$case: said $(cat "$work/said")"
        [ -z "$(ls -A "$work/out")" ] || fail "$case: left $(ls -A "$work/out")"
    else
        count=$(echo $broken | wc -w)
        [ $status = 0 ] || { fail "$case: $(cat "$work/said")"; continue; }
        grep -qx "Success! $count damaged pieces were rebuilt from the recovery files." \
            "$work/said" || fail "$case: said $(cat "$work/said")"
        cmp -s "$work/source" "$work/out/f.bin" || fail "$case: the output differs"
    fi
done <<CASES
# the first piece, a middle one, the short last one; lost and damaged
1000001|100|3|-0 ~4 -9|rebuilt
1000001|100|3|~0 ~1 ~9 -5|beyond
40|0.001|4|-0 -39 ~20 ~7|rebuilt
# 5% of 20 pieces is one piece
2000000|100|5%|-19|rebuilt
2000000|100|5%|-19 ~3|beyond
CASES

# In Chinese, and into a pipe: written in place, after the rebuild was checked.
dir=$work/pipe && mkdir "$dir" && bytes 700000 pipe >"$dir/f.bin"
"$cli" -q split --recovery 2 "$dir/f.bin" 64 >/dev/null
rm "$dir/f.bin.3h3" && damage "$dir/f.bin.3h7" 5000
"$cli" --lang cn join "$dir/f.bin.3h0" /dev/stdout 2>"$work/said" | cmp -s - "$dir/f.bin" ||
    fail "pipe: the bytes differ"
grep -q '已从恢复文件重建 2 个损坏的分块' "$work/said" || fail "pipe: said $(cat "$work/said")"

# An output named as the lost piece, or as a recovery file, is refused: the join never writes
# over what it reads.
for output in f.bin.3h3 f.bin.3h.par2; do
    before=$(listing "$dir")
    "$cli" join "$dir/f.bin.3h0" "$dir/$output" >"$work/said" 2>&1 && fail "output $output: joined"
    [ "$(listing "$dir")" = "$before" ] || fail "output $output: the set changed"
done

# par2's own recovery files: over Kerbolo's pieces with slices smaller than a piece, and over
# another tool's numbered volumes (which have no record).
dir=$work/par2 && mkdir "$dir" && bytes 1000000 par2 >"$dir/f.bin"
"$cli" -q split "$dir/f.bin" 100 >/dev/null
(cd "$dir" && par2 create -q -s25600 -c12 f.bin.3h.par2 f.bin.3h[0-9]* >/dev/null)
rm "$dir/f.bin.3h0" && damage "$dir/f.bin.3h9" 100
"$cli" join "$dir/f.bin.3h1" "$work/par2.out" >"$work/said" 2>&1 || fail "par2: $(cat "$work/said")"
cmp -s "$dir/f.bin" "$work/par2.out" || fail "par2: the output differs"
dir=$work/volumes && mkdir "$dir" && bytes 500000 volumes >"$work/volumes.src"
(cd "$dir" && split -b 100000 --numeric-suffixes=1 -a 3 "$work/volumes.src" f.bin. &&
    par2 create -q -b5 -c2 f.bin.par2 f.bin.0* >/dev/null)
rm "$dir/f.bin.003"
"$cli" join "$dir/f.bin.001" "$work/volumes.out" >"$work/said" 2>&1 ||
    fail "volumes: $(cat "$work/said")"
cmp -s "$work/volumes.src" "$work/volumes.out" || fail "volumes: the output differs"
# Volumes carry no record, so their sizes alone looked whole: a damaged byte is found by the
# recovery files before anything is written, and rebuilt; damage beyond them is refused.
damage "$dir/f.bin.004" 10
rm "$work/volumes.out"
"$cli" join "$dir/f.bin.002" "$work/volumes.out" >"$work/said" 2>&1 ||
    fail "damaged volume: $(cat "$work/said")"
grep -qx 'Success! 2 damaged pieces were rebuilt from the recovery files.' "$work/said" ||
    fail "damaged volume: said $(cat "$work/said")"
cmp -s "$work/volumes.src" "$work/volumes.out" || fail "damaged volume: the output differs"
damage "$dir/f.bin.001" 10 && rm "$work/volumes.out"
"$cli" join "$dir/f.bin.001" "$work/volumes.out" >"$work/said" 2>&1 && fail "three volumes: joined"
grep -q 'does not match the recovery files beside its set' "$work/said" ||
    fail "three volumes: said $(cat "$work/said")"
[ ! -e "$work/volumes.out" ] || fail "three volumes: an output was written"

# Kills during a repair: each piece is the damaged one or the rebuilt one, never a part, and the
# next repair finishes the work and leaves nothing of the killed ones.
dir=$work/kills && mkdir "$dir" && bytes 60000000 kills >"$dir/f.bin"
"$cli" -q split --recovery 2 "$dir/f.bin" 20000 >/dev/null
mkdir "$work/kept" && cp "$dir"/f.bin.3h[0-9] "$work/kept/"
for delay in 0.05 0.2 0.4 0.7 1.0 1.5; do
    cp "$work/kept/f.bin.3h0" "$dir/" && damage "$dir/f.bin.3h0" 12345 && rm -f "$dir/f.bin.3h2"
    "$cli" repair "$dir/f.bin.3h1" >/dev/null 2>&1 &
    sleep "$delay"
    kill -9 $! 2>/dev/null
    wait $! 2>/dev/null
    if [ -e "$dir/f.bin.3h0" ] && ! cmp -s "$dir/f.bin.3h0" "$work/kept/f.bin.3h0"; then
        [ "$(stat -c %s "$dir/f.bin.3h0")" = "$(stat -c %s "$work/kept/f.bin.3h0")" ] ||
            fail "kill after $delay s: piece 0 was cut"
    fi
    [ ! -e "$dir/f.bin.3h2" ] || cmp -s "$dir/f.bin.3h2" "$work/kept/f.bin.3h2" ||
        fail "kill after $delay s: piece 2 is a part"
    "$cli" repair "$dir/f.bin.3h1" >"$work/said" 2>&1 ||
        grep -q 'Nothing to repair' "$work/said" || fail "after a kill at $delay s: $(cat "$work/said")"
    for piece in "$work"/kept/*; do
        cmp -s "$piece" "$dir/$(basename "$piece")" || fail "kill at $delay s: $(basename "$piece") differs"
    done
    [ -z "$(ls -A "$dir" | grep '^\.')" ] || fail "kill at $delay s: left $(ls -A "$dir" | grep '^\.')"
done

[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
