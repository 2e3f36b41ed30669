#!/usr/bin/env bash
# The split's recovery files against Debian's par2: it verifies them as all correct and repairs
# lost and damaged pieces from them bit for bit; losses beyond what was asked for are beyond
# repair; a later split of the name replaces or removes them; a split that fails or is refused
# leaves none.
#   par2_peer_test.sh PATH/TO/kerbolo-cli
set -uo pipefail
cli=$1
. "$(dirname "$0")/common.sh"

# Random bytes of a given length, the same for a given seed.

# size in bytes | piece KB | --recovery | pieces to delete | pieces to damage | par2 repair should
while IFS='|' read -r size piece recovery deleted damaged outcome; do
    [[ -z $size || $size == '#'* ]] && continue
    case="$size bytes, $piece KB, --recovery $recovery, deleted [$deleted], damaged [$damaged]"
    dir=$work/case && rm -rf "$dir" && mkdir "$dir"
    bytes "$size" "$size$piece" >"$dir/movie.avi"
    "$cli" -q split --recovery "$recovery" "$dir/movie.avi" "$piece" >/dev/null ||
        { fail "$case: split failed"; continue; }
    ls "$dir"/movie.avi.3h.vol000+*.par2 >/dev/null 2>&1 || fail "$case: no volume written"
    par2 verify -q "$dir/movie.avi.3h.par2" >"$dir/../verify.out" 2>&1 ||
        { fail "$case: par2 verify: $(tail -n 3 "$dir/../verify.out")"; continue; }
    # The record names the recovery files, and they hash as it says.
    (cd "$dir" && xxhsum -c --quiet movie.avi.3h.xxh128) || fail "$case: record does not hold"
    grep -q ' movie.avi.3h.par2$' "$dir/movie.avi.3h.xxh128" || fail "$case: record lacks index"
    mkdir "$dir/kept" && cp "$dir"/movie.avi.3h[0-9]* "$dir/kept/"
    for n in $deleted; do rm "$dir/movie.avi.3h$n"; done
    for n in $damaged; do
        printf 'DAMAGE' | dd of="$dir/movie.avi.3h$n" bs=1 seek=0 conv=notrunc 2>/dev/null
    done
    par2 repair -q "$dir/movie.avi.3h.par2" >"$dir/../repair.out" 2>&1
    status=$?
    if [ "$outcome" = repaired ]; then
        [ $status = 0 ] || { fail "$case: par2 repair: $(tail -n 3 "$dir/../repair.out")"; continue; }
        for kept in "$dir"/kept/*; do
            cmp -s "$kept" "$dir/$(basename "$kept")" || fail "$case: $(basename "$kept") differs"
        done
        "$cli" -q join "$dir/movie.avi.3h0" "$dir/joined" >/dev/null &&
            cmp -s "$dir/joined" "$dir/movie.avi" || fail "$case: the repaired set does not join"
    else
        [ $status != 0 ] || fail "$case: par2 repaired more than the recovery files hold"
    fi
done <<CASES
# slice = piece, two lost, a short last piece
3000000|200|2|3|14|repaired
3000000|200|2|0 7||repaired
1000001|100|1||9|repaired
# pieces of 1 byte
50|0.001|3|0 17|49|repaired
# 5% of 41 pieces: 3
4100000|100|5%|1 2|40|repaired
# pieces larger than a slice: 10 MiB pieces in 3 slices each
25000000|10240|1|1||repaired
25000000|10240|1||2|repaired
# one more loss than asked for
3000000|200|2|1 2 3||beyond
1000|0.1|1|0 1||beyond
CASES

# A later split of the name replaces the recovery files, or removes them.
dir=$work/again && mkdir "$dir" && bytes 500000 again >"$dir/file"
"$cli" -q split --recovery 3 "$dir/file" 50 >/dev/null || fail "again: first split failed"
"$cli" -q split --recovery 1 "$dir/file" 60 >/dev/null || fail "again: second split failed"
[ "$(cd "$dir" && ls file.3h*.par2 | tr '\n' ' ')" = "file.3h.par2 file.3h.vol000+001.par2 " ] ||
    fail "again: $(cd "$dir" && ls file.3h*.par2 | tr '\n' ' ')"
par2 verify -q "$dir/file.3h.par2" >/dev/null 2>&1 || fail "again: the new set does not verify"
"$cli" -q split "$dir/file" 70 >/dev/null || fail "again: third split failed"
ls "$dir"/file.3h*.par2 >/dev/null 2>&1 && fail "again: recovery files stayed without --recovery"
rm -f "$dir"/file.3h*
"$cli" -q split --recovery 1 "$dir/file" 50 >/dev/null && "$cli" -q split "$dir/file" 50 >/dev/null
ls "$dir"/file.3h*.par2 >/dev/null 2>&1 && fail "again: recovery files stayed over a fresh set"

# More input slices than PAR2 numbers: refused with its own message, nothing written, an earlier
# set of the name left as it was; as many as PAR2 numbers (1-byte pieces) are written, and par2
# and Kerbolo read them.
# bytes in pieces of 1 byte | an earlier set of the name (its piece KB) | expected
while IFS='|' read -r size earlier expected; do
    [[ -z $size || $size == '#'* ]] && continue
    case="many: $size pieces, earlier set [$earlier]"
    dir=$work/many && rm -rf "$dir" && mkdir "$dir" && bytes "$size" many >"$dir/file"
    [ -n "$earlier" ] && "$cli" -q split --recovery 1 "$dir/file" "$earlier" >/dev/null
    before=$(folder_state "$dir")
    message=$("$cli" -q split --recovery 1 "$dir/file" 0.001 2>&1)
    status=$?
    if [ "$expected" = refused ]; then
        [ $status = 1 ] || fail "$case: not refused"
        grep -q 'would need more than 32,768 slices' <<<"$message" || fail "$case: message '$message'"
        [ "$(folder_state "$dir")" = "$before" ] || fail "$case: the folder changed"
        continue
    fi
    [ $status = 0 ] || { fail "$case: $message"; continue; }
    par2 verify -q "$dir/file.3h.par2" >"$work/verify.out" 2>&1 ||
        fail "$case: par2 verify: $(tail -n 3 "$work/verify.out")"
    lost=$((RANDOM % size))
    cp "$dir/file.3h$lost" "$work/kept" && rm "$dir/file.3h$lost"
    "$cli" -q repair "$dir/file.3h0" >/dev/null 2>&1 || fail "$case: repair of piece $lost failed"
    cmp -s "$work/kept" "$dir/file.3h$lost" || fail "$case: piece $lost differs"
done <<CASES
32768||written
32769||refused
40000|1|refused
CASES

# A split whose volume cannot be written leaves no recovery file and no piece.
dir=$work/full && mkdir "$dir" && bytes 400000 full >"$dir/file"
(trap '' XFSZ && ulimit -f 300 && "$cli" -q split --recovery 2 "$dir/file" 200 >/dev/null 2>&1)
[ $? = 1 ] || fail "full: the failed split did not fail"
[ "$(ls -A "$dir")" = file ] || fail "full: left $(ls -A "$dir" | tr '\n' ' ')"

[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))
