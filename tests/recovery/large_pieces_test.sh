#!/usr/bin/env bash
# Pieces of 100 MiB, each in several slices (large slices are slow in every PAR2 tool): par2
# verifies Kerbolo's recovery files, and a lost piece is rebuilt bit for bit; a lost piece and
# one damaged byte more than the recovery files hold are refused with nothing written.
#   large_pieces_test.sh PATH/TO/kerbolo-cli
set -uo pipefail
cli=$1
. "$(dirname "$0")/common.sh"

# Two and a half pieces, the last one shorter.
dir=$work/set && mkdir "$dir"
openssl enc -aes-128-ctr -pass pass:large -nosalt -pbkdf2 </dev/zero 2>/dev/null |
    head -c $((250 << 20)) >"$dir/f.bin"
started=$SECONDS
"$cli" -q split --recovery 1 "$dir/f.bin" 102400 >/dev/null || fail "the split failed"
echo "split with recovery: $((SECONDS - started)) s"
[ "$(cd "$dir" && ls f.bin.3h*.par2 | tr '\n' ' ')" = "f.bin.3h.par2 f.bin.3h.vol000+025.par2 " ] ||
    fail "recovery files: $(cd "$dir" && ls f.bin.3h*.par2 | tr '\n' ' ')"
par2 verify -q "$dir/f.bin.3h.par2" >"$work/out" 2>&1 || fail "par2 verify: $(tail -n 3 "$work/out")"
mkdir "$dir/kept" && cp "$dir"/f.bin.3h[0-9] "$dir/kept/"

# pieces deleted | bytes changed (piece:offset) | expected
while IFS='|' read -r deleted damaged expected; do
    [[ -z $deleted || $deleted == '#'* ]] && continue
    case="deleted [$deleted], damaged [$damaged]"
    cp "$dir"/kept/* "$dir/"
    for n in $deleted; do rm "$dir/f.bin.3h$n"; done
    for at in $damaged; do
        printf '\377' | dd of="$dir/f.bin.3h${at%:*}" bs=1 seek="${at#*:}" conv=notrunc 2>/dev/null
    done
    before=$(folder_state "$dir")
    started=$SECONDS
    "$cli" repair "$dir/f.bin.3h0" >"$work/out" 2>&1
    status=$?
    echo "$case: repair $((SECONDS - started)) s"
    if [ "$expected" = repaired ]; then
        [ $status = 0 ] || { fail "$case: repair said $(cat "$work/out")"; continue; }
        for n in 0 1 2; do cmp -s "$dir/kept/f.bin.3h$n" "$dir/f.bin.3h$n" || fail "$case: piece $n differs"; done
    else
        [ $status = 1 ] || fail "$case: repair did not refuse: $(cat "$work/out")"
        grep -q '1 more recovery slices are needed' "$work/out" || fail "$case: said $(cat "$work/out")"
        [ "$(folder_state "$dir")" = "$before" ] || fail "$case: the refused repair wrote"
    fi
done <<CASES
1||repaired
2|0:104857599|repaired
1|0:0|beyond
CASES

[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
