#!/usr/bin/env bash
# Times the split with recovery files against GNU split and Debian's par2 on the same bytes, and
# a repair of one lost piece against a join of the set; prints medians of the ratios to GNU split
# taken in the same round, and peak resident memory. All runs read a warm page cache.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: bench/recovery.sh PATH/TO/kerbolo-cli [SIZE_MIB] [RUNS]
       bench/recovery.sh -h|--help

In each round, on one random source cut into 1400 KB pieces: GNU split -b 1400K,
kerbolo-cli split (no recovery files), kerbolo-cli split --recovery 5%, par2
create -r5 over GNU split's pieces (slices of a piece, as ours), and on a set
with its recovery files: kerbolo-cli repair of one deleted piece against
kerbolo-cli join of the whole set. Prints the medians of each round's ratio to
GNU split's time in that round (repair: to the join's), and peak memory.

  SIZE_MIB  size of the source file in MiB (default $BENCH_SIZE_MIB, else 1024)
  RUNS      rounds (default $BENCH_RUNS, else 3; par2 create takes the longest)

The files live in $BENCH_DIR (default /dev/shm, a tmpfs). BENCH_CPUS=0,1 runs
every timed command under taskset -c 0,1 (the figure for two cores);
BENCH_PAR2=0 leaves par2 out.
USAGE
}

name=bench/recovery.sh default_runs=3
. "$(dirname "$0")/common.sh"
with_par2=${BENCH_PAR2:-1}
[ "$with_par2" = 0 ] || command -v par2 >/dev/null ||
    wrong_usage "par2 is not installed (BENCH_PAR2=0 leaves it out)"
work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/kerbolo-recovery-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Making a ${size_mib} MiB source of random bytes in $work ..."
head -c $((size_mib * 1024 * 1024)) /dev/urandom >src
mkdir -p gnu set
# The set the repair and the join work on, with its recovery files, made once.
ln src set/src && "$cli" --quiet split --recovery 5% set/src 1400 >/dev/null && rm set/src
lost=set/src.3h5
cp "$lost" lost.keep
split -b 1400K src gnu/part.

declare -A ratios
ratio() { ratios[$1]+="$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.4f", a / b }') "; }

clean_ours='rm -f src.3h*'
clean_gnu='rm -f gnu.*'
clean_par2='rm -f gnu/*.par2'
slice=$((1400 * 1024))
for ((i = 1; i <= runs; i++)); do
    echo "round $i of $runs"
    run gnu_split "$clean_gnu" split -b 1400K src gnu.
    gnu=$took
    run split "$clean_ours" "$cli" --quiet split src 1400
    ratio split "$took" "$gnu"
    run split_recovery "$clean_ours" "$cli" --quiet split --recovery 5% src 1400
    ratio split_recovery "$took" "$gnu"
    if [ "$with_par2" != 0 ]; then
        run par2_create "$clean_par2" par2 create -q -q -r5 -s"$slice" gnu/part.par2 gnu/part.*
        ratio par2_create "$took" "$gnu"
    fi
    run join 'rm -f out' "$cli" --quiet join set/src.3h0 out
    join=$took
    run repair "rm -f '$lost'" "$cli" --quiet repair set/src.3h0
    cmp -s "$lost" lost.keep || { echo "the repair did not rebuild $lost" >&2; exit 1; }
    ratio repair "$took" "$join"
done
rm -f out gnu.* src.3h*
eval "$clean_par2"

printf '\n%s MiB source in 1400 KB pieces, %s rounds, %s; medians of ratios taken in each round\n\n' \
    "$size_mib" "$runs" "${BENCH_CPUS:+on CPUs $BENCH_CPUS}${BENCH_CPUS:-on every core}"
# The processor time (user and system, every thread) tells what a loaded machine's share of
# the cores hides.
printf '| %-33s | %-14s | %9s | %10s | %9s | %9s |\n' operation "against" "time (s)" ratio \
    "CPU (s)" "peak KiB"
printf '|%s|%s|%s|%s|%s|%s|\n' ----------------------------------- ---------------- ----------- \
    ------------ ----------- -----------
row() {
    printf '| %-33s | %-14s | %9.3f | %10s | %9.2f | %9d |\n' "$1" "$2" \
        "$(median "${seconds[$3]}")" "$4" "$(median "${cpu[$3]}")" "${rss[$3]}"
}
row "split -b 1400K (GNU)" "" gnu_split "1.00"
row "kerbolo-cli split" "GNU split" split "$(printf '%.2f' "$(median "${ratios[split]}")")"
row "kerbolo-cli split --recovery 5%" "GNU split" split_recovery \
    "$(printf '%.2f' "$(median "${ratios[split_recovery]}")")"
[ "$with_par2" = 0 ] || row "par2 create -r5 (same pieces)" "GNU split" par2_create \
    "$(printf '%.2f' "$(median "${ratios[par2_create]}")")"
row "kerbolo-cli join" "" join "1.00"
row "kerbolo-cli repair (1 piece lost)" "the join" repair \
    "$(printf '%.2f' "$(median "${ratios[repair]}")")"
