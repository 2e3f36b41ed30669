#!/usr/bin/env bash
# Times the next action's recovery of a placement whose journal names many pieces: a split over
# an earlier set is killed in the middle of its placement, its journal is grown to LINES slots,
# and a verify of the set finishes it. Prints, for each kerbolo-cli given, the median seconds and
# peak resident memory of that verify, and the ratio of each to the first's.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: bench/journal_recovery.sh LINES RUNS KILLER CLI [KILLER2 CLI2 ...]
       bench/journal_recovery.sh -h|--help

  LINES   slots added to the journal (e.g. 2000000)
  RUNS    timed runs for each kerbolo-cli, alternating between them
  KILLER  split_until_killed of the same build as CLI (the test build's), which
          writes that build's journal
  CLI     a kerbolo-cli to time (release builds compare fairly)
USAGE
}

case ${1-} in
    -h | --help)
        usage
        exit 0
        ;;
esac
if [ $# -lt 4 ] || [ $(($# % 2)) -ne 0 ]; then
    usage >&2
    exit 2
fi
lines=$1 runs=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One verify of a set whose killed placement's journal has `lines` slots more: "seconds kB".
once() {
    local killer=$1 cli=$2 set=$work/set
    rm -rf "$set" && mkdir "$set"
    head -c 6000 /dev/urandom >"$set/movie.avi"
    "$cli" split "$set/movie.avi" 1 >/dev/null
    head -c 9000 /dev/urandom >"$set/movie.avi"
    { "$killer" "$set/movie.avi" 1 9 >/dev/null 2>&1 || true; } 2>/dev/null
    rm "$set/movie.avi"
    python3 - "$set" "$lines" <<'PY'
import glob, sys
journal = glob.glob(sys.argv[1] + '/.kerbolo-*/journal')[0]
text = open(journal).read()
line = '%d 0 1 1024 -\n' if text.startswith('kerbolo placement 2') else '%d 0 1 1024\n'
end = text.rfind('end\n')
open(journal, 'w').write(text[:end] + ''.join(line % (1000000 + i) for i in range(int(sys.argv[2]))) + text[end:])
PY
    /usr/bin/time -f '%e %M' -o "$work/time" "$cli" verify "$set/movie.avi.3h0" >/dev/null 2>&1 ||
        echo "warning: $cli verify did not succeed" >&2
    cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -a killers clis
while [ $# -gt 0 ]; do
    killers+=("$1")
    clis+=("$2")
    shift 2
done
for ((run = 0; run < runs; ++run)); do
    for i in "${!clis[@]}"; do
        once "${killers[$i]}" "${clis[$i]}" >>"$work/runs.$i"
    done
done
printf '%-50s %10s %10s %8s %8s\n' "kerbolo-cli ($lines slots)" seconds 'peak kB' 'x time' 'x memory'
for i in "${!clis[@]}"; do
    seconds=$(cut -d' ' -f1 "$work/runs.$i" | median)
    memory=$(cut -d' ' -f2 "$work/runs.$i" | median)
    [ "$i" = 0 ] && { firstSeconds=$seconds firstMemory=$memory; }
    printf '%-50s %10s %10s %8.2f %8.2f\n' "${clis[$i]}" "$seconds" "$memory" \
        "$(echo "$seconds / $firstSeconds" | bc -l)" "$(echo "$memory / $firstMemory" | bc -l)"
done
