#!/usr/bin/env bash
# kerbolo-cli repair over PAR2 files that par2 create made (a slice per piece, and slices
# smaller than a piece) and over Kerbolo's own: random losses and damage up to what the
# recovery files hold are rebuilt bit for bit; one more is refused and nothing is written; a
# damaged recovery file is passed over; verify says what can be rebuilt.
#   repair_test.sh PATH/TO/kerbolo-cli
set -uo pipefail
cli=$1
. "$(dirname "$0")/common.sh"

# size | piece KB | who makes the recovery files | losses (pieces, chosen at random) | expected
while IFS='|' read -r size piece maker losses expected; do
    [[ -z $size || $size == '#'* ]] && continue
    for round in 1 2 3; do
        case="$size bytes, $piece KB, $maker, $losses lost, round $round"
        dir=$work/case && rm -rf "$dir" && mkdir "$dir"
        bytes "$size" "$size$piece$round" >"$dir/f.bin"
        case $maker in
        kerbolo:*) "$cli" -q split --recovery "${maker#kerbolo:}" "$dir/f.bin" "$piece" >/dev/null ;;
        par2:*)
            "$cli" -q split "$dir/f.bin" "$piece" >/dev/null &&
                (cd "$dir" && par2 create -q ${maker#par2:} f.bin.3h.par2 f.bin.3h[0-9]* >/dev/null)
            ;;
        esac || { fail "$case: making the set failed"; continue; }
        mkdir "$dir/kept" && cp "$dir"/f.bin.3h[0-9]* "$dir/kept/"
        count=$(ls "$dir"/kept | wc -l)
        for n in $(shuf -i 0-$((count - 1)) -n "$losses"); do
            # Beyond repair is told by whole pieces lost: a damaged one may lose one slice only.
            if [ "$expected" = beyond ] || [ $((RANDOM % 2)) = 0 ]; then
                rm "$dir/f.bin.3h$n"
            else
                # One byte changed to another value, so every damage is a loss.
                size_n=$(stat -c %s "$dir/f.bin.3h$n")
                at=$((RANDOM * 32768 % size_n + RANDOM % size_n))
                at=$((at % size_n))
                old=$(dd if="$dir/f.bin.3h$n" bs=1 skip=$at count=1 2>/dev/null | od -An -tu1)
                printf "\\$(printf %o $(((old + 1) % 256)))" |
                    dd of="$dir/f.bin.3h$n" bs=1 seek=$at conv=notrunc 2>/dev/null
            fi
        done
        before=$(cd "$dir" && ls -l --time-style=+%s.%N . | md5sum)
        "$cli" verify "$dir/f.bin.3h0" >"$work/verify.out" 2>&1
        [ $? = 1 ] || fail "$case: verify did not refuse"
        "$cli" repair "$dir/f.bin.3h0" >"$work/repair.out" 2>&1
        status=$?
        if [ "$expected" = repaired ]; then
            [ $status = 0 ] || { fail "$case: repair: $(cat "$work/repair.out")"; continue; }
            grep -q 'can rebuild them: kerbolo-cli repair f.bin.3h0' "$work/verify.out" ||
                fail "$case: verify: $(cat "$work/verify.out")"
            for kept in "$dir"/kept/*; do
                cmp -s "$kept" "$dir/$(basename "$kept")" || fail "$case: $(basename "$kept") differs"
            done
            [ -z "$(ls -A "$dir" | grep '^\.')" ] || fail "$case: left $(ls -A "$dir" | grep '^\.')"
        else
            [ $status = 1 ] || fail "$case: repair did not refuse: $(cat "$work/repair.out")"
            grep -q 'more recovery slices are needed' "$work/repair.out" ||
                fail "$case: repair said $(cat "$work/repair.out")"
            [ "$(cd "$dir" && ls -l --time-style=+%s.%N . | md5sum)" = "$before" ] ||
                fail "$case: the refused repair wrote"
        fi
    done
done <<CASES
# par2's own: a slice per piece (-b = pieces), and slices smaller than a piece
1000000|100|par2:-b10 -c3|3|repaired
1000000|100|par2:-s25600 -c8|2|repaired
1000000|100|par2:-s25600 -c8|3|beyond
# a short last piece, and pieces of 1 byte
1000001|100|kerbolo:2|2|repaired
40|0.001|kerbolo:4|4|repaired
40|0.001|kerbolo:4|5|beyond
2000000|300|kerbolo:10%|1|repaired
CASES

# A damaged recovery slice is passed over: the others still rebuild what they can. The record's
# line for the volume says it is damaged, with the pieces whole or not.
dir=$work/damaged && mkdir "$dir" && bytes 600000 damaged >"$dir/f.bin"
"$cli" -q split --recovery 3 "$dir/f.bin" 100 >/dev/null
volume=$(ls "$dir"/f.bin.3h.vol*.par2)
printf 'XXXXXXXX' | dd of="$volume" bs=1 seek=1000 conv=notrunc 2>/dev/null
cp "$dir/f.bin.3h2" "$dir/kept2"
for lost in "" "2 4"; do
    for n in $lost; do rm "$dir/f.bin.3h$n"; done
    "$cli" verify "$dir/f.bin.3h0" >"$work/out" 2>&1 && fail "damaged volume, [$lost] lost: verify passed"
    grep -q "The recovery file $(basename "$volume") is missing or does not match the record" \
        "$work/out" || fail "damaged volume, [$lost] lost: verify said $(cat "$work/out")"
    [ -z "$lost" ] && grep -q 'rebuild' "$work/out" && fail "damaged volume, none lost: $(cat "$work/out")"
done
"$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1 || fail "damaged volume: $(cat "$work/out")"
cmp -s "$dir/kept2" "$dir/f.bin.3h2" || fail "damaged volume: piece 2 differs"
rm "$dir/f.bin.3h0" "$dir/f.bin.3h1" "$dir/f.bin.3h3"
"$cli" repair "$dir/f.bin.3h5" >"$work/out" 2>&1 && fail "damaged volume: rebuilt 3 from 2 slices"
grep -q '1 more recovery slices' "$work/out" || fail "damaged volume: said $(cat "$work/out")"

# Recovery files that also describe another file of the folder rebuild nothing there: a repair
# writes only the set's own files, whatever PAR2 files beside it say.
dir=$work/foreign && mkdir "$dir" && bytes 300000 foreign >"$dir/f.bin"
"$cli" -q split "$dir/f.bin" 100 >/dev/null
printf 'the notes as they were' >"$dir/f.bin.notes"
(cd "$dir" && par2 create -q -c4 f.bin.3h.par2 f.bin.3h[0-9]* f.bin.notes >/dev/null)
printf 'the notes as they are now' >"$dir/f.bin.notes"
"$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1 && fail "foreign: repair succeeded"
grep -q 'would rebuild f.bin.notes, which is no piece of its set' "$work/out" ||
    fail "foreign: said $(cat "$work/out")"
[ "$(cat "$dir/f.bin.notes")" = 'the notes as they are now' ] || fail "foreign: the notes rewritten"
[ -z "$(ls -A "$dir" | grep rebuilt)" ] || fail "foreign: a draft left"

# Another set's recovery files beside the set, whose names begin with its name and sort before
# its own: the set's own PAR2 files still rebuild it, and the other set is left alone.
for neighbour in f.bin-old f.bin.0 f.bin2; do
    dir=$work/neighbour && rm -rf "$dir" && mkdir "$dir"
    bytes 300000 set >"$dir/f.bin"
    bytes 200000 "$neighbour" >"$dir/$neighbour"
    "$cli" -q split --recovery 2 "$dir/f.bin" 100 >/dev/null
    "$cli" -q split --recovery 2 "$dir/$neighbour" 100 >/dev/null
    cp "$dir/f.bin.3h1" "$work/kept1" && rm "$dir/f.bin.3h1"
    printf 'X' | dd of="$dir/$neighbour.3h0" bs=1 seek=5 conv=notrunc 2>/dev/null
    "$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1 || fail "beside $neighbour: $(cat "$work/out")"
    cmp -s "$work/kept1" "$dir/f.bin.3h1" || fail "beside $neighbour: piece 1 not rebuilt"
    "$cli" verify "$dir/$neighbour.3h0" >/dev/null 2>&1 && fail "beside $neighbour: it was repaired too"
done

# Nothing beside the set: said so.
dir=$work/none && mkdir "$dir" && bytes 1000 none >"$dir/f.bin"
"$cli" -q split "$dir/f.bin" 0.5 >/dev/null
"$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1 && fail "none: repair succeeded"
grep -q 'No recovery files' "$work/out" || fail "none: said $(cat "$work/out")"

[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
