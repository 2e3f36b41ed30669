#!/usr/bin/env bash
# kerbolo-cli repair over sets whose PAR2 files par2 create made, in the shapes other tools
# write: several slices per piece, slices that do not divide a piece, a shorter last piece, a
# first recovery exponent other than 0, pieces of 1 byte and 1 KB, GNU split's volumes. Losses
# are counted in slices: as many as the recovery files hold are rebuilt bit for bit, one more is
# refused with the folder left as it was. A damaged volume's slices are passed over and the
# others used; a pattern the PAR2 code leaves singular is answered with other slices, or refused.
#   par2_sets_test.sh PATH/TO/kerbolo-cli
set -uo pipefail
cli=$1
. "$(dirname "$0")/common.sh"

# Every byte of every file in the folder, with the listing.

# One byte of `file` at `at` changed to another value.
flip_byte() {
    local old
    old=$(dd if="$1" bs=1 skip="$2" count=1 2>/dev/null | od -An -tu1)
    printf "\\$(printf %o $((old ^ 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# Loses exactly `count` of the slices (of `slice` bytes) of the files named: some files deleted
# whole, then single bytes of random slices of the others changed. Prints what it did.
lose_slices() {
    local slice=$1 left=$2 file size n
    shift 2
    local -a kept=()
    for file in $(printf '%s\n' "$@" | shuf); do
        size=$(stat -c %s "$file")
        n=$(((size + slice - 1) / slice))
        if [ "$n" -le "$left" ] && [ $((RANDOM % 3)) = 0 ]; then
            rm "$file" && left=$((left - n)) && echo "deleted $(basename "$file")"
        else
            kept+=("$file")
        fi
    done
    local line index length
    for line in $(for file in "${kept[@]}"; do
        size=$(stat -c %s "$file")
        for ((index = 0; index * slice < size; ++index)); do echo "$file:$index"; done
    done | shuf -n "$left"); do
        file=${line%:*} index=${line##*:}
        size=$(stat -c %s "$file")
        length=$((size - index * slice < slice ? size - index * slice : slice))
        flip_byte "$file" $((index * slice + (RANDOM * 32768 + RANDOM) % length))
        echo "damaged $(basename "$file") slice $index"
    done
}

# Pieces of `size` random bytes in `dir`, as Kerbolo splits them (PIECE KB) or as GNU split cuts
# volumes (gnu:BYTES, NAME.001 on). Prints the pieces' names, in order.
make_pieces() {
    local dir=$1 size=$2 piece=$3 seed=$4
    bytes "$size" "$seed" >"$dir/f.bin"
    case $piece in
    gnu:*)
        split -b "${piece#gnu:}" -d -a3 --numeric-suffixes=1 "$dir/f.bin" "$dir/f.bin." &&
            (cd "$dir" && ls f.bin.[0-9][0-9][0-9])
        ;;
    *) "$cli" -q split "$dir/f.bin" "$piece" >/dev/null && (cd "$dir" && ls -v f.bin.3h[0-9]*) ;;
    esac
}

# size | pieces (KB, or gnu:BYTES) | par2 create's options | its slice size | its recovery slices
while IFS='|' read -r size piece options slice count; do
    [[ -z $size || $size == '#'* ]] && continue
    for losses in "$count" $((count + 1)); do
        for round in 1 2; do
            case="$size bytes, pieces $piece, par2 create $options, $losses slices lost, round $round"
            dir=$work/case && rm -rf "$dir" && mkdir "$dir"
            pieces=$(make_pieces "$dir" "$size" "$piece" "$size$piece$options$round") ||
                { fail "$case: splitting failed"; continue; }
            first=$(head -n 1 <<<"$pieces")
            index=f.bin.par2
            [[ $first == *.3h0 ]] && index=f.bin.3h.par2
            # shellcheck disable=SC2086
            (cd "$dir" && par2 create -q -q $options "$index" $pieces >/dev/null) ||
                { fail "$case: par2 create failed"; continue; }
            mkdir "$dir/kept" && (cd "$dir" && cp $pieces kept/)
            losses_done=$(cd "$dir" && lose_slices "$slice" "$losses" $pieces)
            case="$case ($(tr '\n' ',' <<<"$losses_done"))"
            before=$(folder_state "$dir")
            "$cli" verify "$dir/$first" >"$work/verify.out" 2>&1
            [ $? = 1 ] || fail "$case: verify did not refuse"
            "$cli" repair "$dir/$first" >"$work/repair.out" 2>&1
            status=$?
            if [ "$losses" = "$count" ]; then
                grep -q 'the recovery files can rebuild them' "$work/verify.out" ||
                    fail "$case: verify said $(cat "$work/verify.out")"
                [ $status = 0 ] || { fail "$case: repair said $(cat "$work/repair.out")"; continue; }
                for kept in "$dir"/kept/*; do
                    cmp -s "$kept" "$dir/$(basename "$kept")" ||
                        fail "$case: $(basename "$kept") differs"
                done
                [ -z "$(ls -A "$dir" | grep '^\.')" ] || fail "$case: left $(ls -A "$dir" | grep '^\.')"
            else
                grep -q 'cannot rebuild them: 1 more recovery slices are needed' "$work/verify.out" ||
                    fail "$case: verify said $(cat "$work/verify.out")"
                [ $status = 1 ] || fail "$case: repair did not refuse: $(cat "$work/repair.out")"
                grep -q '1 more recovery slices are needed. Nothing was written.' "$work/repair.out" ||
                    fail "$case: repair said $(cat "$work/repair.out")"
                [ "$(folder_state "$dir")" = "$before" ] || fail "$case: the refused repair wrote"
            fi
        done
    done
done <<CASES
# four slices to a piece of 100 KB, the last piece shorter
1000000|100|-s25600 -c8|25600|8
# slices that do not divide a piece, the last piece shorter still (3 slices)
1000001|100|-s30000 -c7|30000|7
# recovery exponents from 40 on, in several volumes
600000|50|-s12800 -f40 -c6|12800|6
# a slice to a piece: pieces of 1 byte, of 1 KB
24|0.001|-s4 -c5|4|5
20480|1|-s1024 -f3 -c4|1024|4
# GNU split's volumes (f.bin.001 on) with par2's files beside them
300000|gnu:100000|-s25000 -c4|25000|4
CASES

# A damaged volume of par2's: its slices are passed over, the other volumes' used. par2 -c7
# writes vol0+1, vol1+2 and vol3+4; the last one damaged leaves 3 slices.
dir=$work/volume && mkdir "$dir"
pieces=$(make_pieces "$dir" 500000 50 volume)
(cd "$dir" && par2 create -q -q -s10240 -c7 f.bin.3h.par2 $pieces >/dev/null)
mkdir "$dir/kept" && (cd "$dir" && cp $pieces kept/)
volume=$dir/f.bin.3h.vol3+4.par2
bytes "$(stat -c %s "$volume")" volume | dd of="$volume" conv=notrunc 2>/dev/null
(cd "$dir" && lose_slices 10240 3 $pieces >/dev/null)
"$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1 || fail "damaged volume: $(cat "$work/out")"
for kept in "$dir"/kept/*; do
    cmp -s "$kept" "$dir/$(basename "$kept")" || fail "damaged volume: $(basename "$kept") differs"
done
(cd "$dir" && lose_slices 10240 4 $pieces >/dev/null)
"$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1 && fail "damaged volume: 4 rebuilt from 3"
grep -q '1 more recovery slices are needed' "$work/out" || fail "damaged volume: $(cat "$work/out")"

# A singular pattern. Input slice k's constant is 2^(the k-th exponent prime to 65535), so in a
# set of 256 slices the first is 2^1 and slice 128 is 2^256; with both lost, recovery exponents
# 0 and 257 give rows (1, 1) and (2^257, 2^(256*257 mod 65535) = 2^257): dependent, as are
# those of 514 (= 2 * 257) with either. Two pieces of 512 bytes in slices of 4 bytes: the first
# slice of each piece is lost, whichever piece comes first in the set's order.
dir=$work/singular && mkdir "$dir"
pieces=$(make_pieces "$dir" 1024 0.5 singular)
mkdir "$dir/kept" && (cd "$dir" && cp $pieces kept/)
# One volume per exponent, each from a par2 create of its own: the set is the same (its ID is
# the hash of the slice size and the files' IDs).
for exponent in 0 1 257 258 514 600; do
    mkdir "$dir/$exponent" && (cd "$dir" && cp $pieces "$exponent/")
    (cd "$dir/$exponent" && par2 create -q -q -s4 -f$exponent -c1 f.bin.3h.par2 $pieces >/dev/null) ||
        fail "singular: par2 create -f$exponent failed"
done
# The recovery exponents at hand | expected
while IFS='|' read -r exponents expected; do
    [[ -z $exponents || $exponents == '#'* ]] && continue
    case="singular: exponents $exponents"
    (cd "$dir" && rm -f f.bin.3h*.par2 && cp 0/f.bin.3h.par2 . && cp kept/* .)
    for exponent in $exponents; do cp "$dir/$exponent"/f.bin.3h.vol*.par2 "$dir/"; done
    for piece in $pieces; do flip_byte "$dir/$piece" 1; done
    before=$(folder_state "$dir")
    "$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1
    status=$?
    if [ "$expected" = repaired ]; then
        [ $status = 0 ] || { fail "$case: repair said $(cat "$work/out")"; continue; }
        for piece in $pieces; do cmp -s "$dir/kept/$piece" "$dir/$piece" || fail "$case: $piece differs"; done
    else
        [ $status = 1 ] || fail "$case: repair did not refuse: $(cat "$work/out")"
        grep -q 'the recovery files cannot rebuild them' "$work/out" || fail "$case: said $(cat "$work/out")"
        [ "$(folder_state "$dir")" = "$before" ] || fail "$case: the refused repair wrote"
    fi
done <<CASES
# singular: 2 slices at hand, or 3 that all lie on one line
0 257|beyond
0 257 514|beyond
# the dependent one passed over for a later one, whichever comes first
0 257 258|repaired
257 514 600|repaired
1 257|repaired
CASES
# The fixture is what it claims: par2 0.8.1 cannot solve exponents 0 and 257 either (it aborts).
(cd "$dir" && rm -f f.bin.3h*.par2 && cp 0/f.bin.3h.par2 0/f.bin.3h.vol*.par2 257/f.bin.3h.vol*.par2 . &&
    cp kept/* . && for piece in $pieces; do flip_byte "$piece" 1; done)
status=$( (cd "$dir" && par2 repair -q -q f.bin.3h.par2 >/dev/null 2>&1; echo $?) 2>/dev/null)
[ "$status" != 0 ] || fail "singular: par2 repaired from exponents 0 and 257"

[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
