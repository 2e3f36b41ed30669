#!/usr/bin/env bash
# Times kerbolo-cli against the standard tools on the same bytes, alternating runs, and prints
# medians, ratios and peak resident memory. All runs read a warm page cache.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: bench/run.sh PATH/TO/kerbolo-cli [SIZE_MIB] [RUNS]
       bench/run.sh -h|--help

Times kerbolo-cli's split and join (with the set's record, and without it:
--no-record) against GNU split -b and cat, and both against cp of the same
bytes, on one random source file (and the cost per piece on its first 64 MiB
cut into 1 KB pieces); prints medians, ratios and peak resident memory. As root
with xfsprogs it adds rows on an XFS image with reflink (a loop mount), with the
space each split used there; BENCH_XFS=0 leaves them out. BENCH_CPUS=0,1 runs
every timed command on those cores alone.

  SIZE_MIB  size of the source file in MiB (default $BENCH_SIZE_MIB, else 1024)
  RUNS      timed runs of each operation (default $BENCH_RUNS, else 5)

The files live in $BENCH_DIR (default /dev/shm, so the disk's write-back does not
drown the differences between the tools; BENCH_DIR=/tmp includes the disk). It
needs about four times SIZE_MIB of free space there.
From the top folder: make bench BENCH_SIZE_MIB=256 BENCH_RUNS=3
USAGE
}

name=bench/run.sh default_runs=5
. "$(dirname "$0")/common.sh"
work=$(mktemp -d "${BENCH_DIR:-/dev/shm}/kerbolo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Making a ${size_mib} MiB source of random bytes in $work ..."
head -c $((size_mib * 1024 * 1024)) /dev/urandom >src
# Per-piece cost: 64 MiB into 1 KB pieces (65536 of them).
# In a folder of its own, so its pieces do not crowd the folder the other rows list.
mkdir -p k && head -c $((64 * 1024 * 1024)) src >k/small

clean_ours='rm -f src.3h*'
clean_gnu='rm -f gnu.*'
clean_small='find k -name "small.*" -delete'
# Pieces for the joins, made once and settled on disk: ours and GNU split's, both at 1400 KB.
# Ours twice: with the set's record (checked by the join) and without (--no-record).
mkdir -p ours ours_nr gnu
ln src ours/set && "$cli" --quiet split ours/set 1400 >/dev/null && rm ours/set
ln src ours_nr/set && "$cli" --quiet --no-record split ours_nr/set 1400 >/dev/null && rm ours_nr/set
split -b 1400K src gnu/part.
sync

for ((i = 1; i <= runs; i++)); do
    echo "round $i of $runs"
    # Alternate who goes first, so neither always meets a cooler cache.
    if ((i % 2)); then order="ours peer"; else order="peer ours"; fi
    for who in $order; do
        if [ "$who" = ours ]; then
            run split_1400K_ours "$clean_ours" "$cli" --quiet split src 1400
            run split_100M_ours "$clean_ours" "$cli" --quiet split src 102400
            run join_1400K_ours 'rm -f out' "$cli" --quiet join ours/set.3h0 out
            run split_1400K_norec_ours "$clean_ours" "$cli" --quiet --no-record split src 1400
            run join_1400K_norec_ours 'rm -f out' "$cli" --quiet join ours_nr/set.3h0 out
            run split_1K_ours "$clean_small" "$cli" --quiet split k/small 1
            # One piece as large as the engine allows here: memory must not follow piece size.
            run split_1900000K_ours "$clean_ours" "$cli" --quiet split src 1900000
        else
            run split_1400K_peer "$clean_gnu" split -b 1400K src gnu.
            run split_100M_peer "$clean_gnu" split -b 100M src gnu.
            run join_1400K_peer 'rm -f out' sh -c 'cat gnu/part.* >out'
            run split_1K_peer "$clean_small" split -a 5 -b 1024 k/small k/small.
            run split_1900000K_peer "$clean_gnu" split -b 1900000K src gnu.
        fi
    done
    run cp_same_bytes 'rm -f copy' cp src copy
done
rm -f copy out gnu.*
eval "$clean_small"

cp_median=$(median "${seconds[cp_same_bytes]}")
printf '\n%s MiB source, %s runs each, medians; cp of the same bytes: %.3f s, %d KiB peak\n\n' \
    "$size_mib" "$runs" "$cp_median" "${rss[cp_same_bytes]}"
printf '| %-18s | %-22s | %9s | %9s | %10s | %9s | %13s | %13s |\n' \
    operation peer "ours (s)" "peer (s)" "ours/peer" "ours/cp" "ours peak KiB" "peer peak KiB"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' -------------------- ------------------------ ----------- \
    ----------- ------------ ----------- --------------- ---------------
# The rows without a record are timed against the same peer runs as those with one.
for op in split_1400K split_1400K_norec split_100M join_1400K join_1400K_norec split_1K \
    split_1900000K; do
    peer_op=${op%_norec}
    case $peer_op in
        split_1K) peer="split -b 1024 (64 MiB)" ;;
        split_1400K) peer="split -b 1400K" ;;
        split_100M) peer="split -b 100M" ;;
        join_1400K) peer="cat" ;;
        split_1900000K) peer="split -b 1900000K" ;;
    esac
    ours=$(median "${seconds[${op}_ours]}")
    theirs=$(median "${seconds[${peer_op}_peer]}")
    printf '| %-18s | %-22s | %9.3f | %9.3f | %10.2f | %9.2f | %13d | %13d |\n' "$op" "$peer" \
        "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')" \
        "$(awk -v a="$ours" -v b="$cp_median" 'BEGIN { print a / b }')" \
        "${rss[${op}_ours]}" "${rss[${peer_op}_peer]}"
done

# On XFS with reflink (where this runs as root with xfsprogs and a loop device), the kernel copy
# shares the source's blocks: the split and the join against GNU split and cat there, and the
# space each split used.
xfs_row() {
    command -v mkfs.xfs >/dev/null && [ "$(id -u)" -eq 0 ] || {
        echo "(no XFS rows: they need root and mkfs.xfs from xfsprogs)"
        return
    }
    local image="$work/xfs.img" mnt="$work/xfs"
    truncate -s $((size_mib * 4 + 512))M "$image" && mkfs.xfs -q -f -m reflink=1 "$image" &&
        mkdir -p "$mnt" && mount -o loop "$image" "$mnt" 2>/dev/null || {
        echo "(no XFS rows: a loop mount is not permitted here)"
        return
    }
    # Under set -e a failed umount (the image already unmounted) would end the trap before rm.
    trap 'umount "$work/xfs" 2>/dev/null || true; rm -rf "$work"' EXIT
    cp src "$mnt/src" && sync
    used() { df --output=used -k "$mnt" | tail -1; }
    local before ours_kib peer_kib
    before=$(used)
    "$cli" --quiet split "$mnt/src" 1400 >/dev/null && sync
    ours_kib=$(($(used) - before))
    rm -f "$mnt"/src.3h*
    before=$(used)
    split -b 1400K "$mnt/src" "$mnt/gnu." && sync
    peer_kib=$(($(used) - before))
    rm -f "$mnt"/gnu.*
    for ((i = 1; i <= runs; i++)); do
        run xfs_split_ours "rm -f '$mnt'/src.3h*" "$cli" --quiet split "$mnt/src" 1400
        run xfs_join_ours "rm -f '$mnt/out'" "$cli" --quiet join "$mnt/src.3h0" "$mnt/out"
        run xfs_split_peer "rm -f '$mnt'/gnu.*" split -b 1400K "$mnt/src" "$mnt/gnu."
        run xfs_join_peer "rm -f '$mnt/out'" sh -c "cat '$mnt'/gnu.* >'$mnt/out'"
    done
    printf '\nOn XFS with reflink (a loop image), medians of %s runs:\n\n' "$runs"
    printf '| %-18s | %-22s | %9s | %9s | %10s |\n' operation peer "ours (s)" "peer (s)" ours/peer
    printf '|%s|%s|%s|%s|%s|\n' -------------------- ------------------------ ----------- \
        ----------- ------------
    for op in split join; do
        local ours theirs
        ours=$(median "${seconds[xfs_${op}_ours]}")
        theirs=$(median "${seconds[xfs_${op}_peer]}")
        printf '| %-18s | %-22s | %9.3f | %9.3f | %10.2f |\n' "xfs_${op}_1400K" \
            "$([ $op = split ] && echo 'split -b 1400K' || echo cat)" "$ours" "$theirs" \
            "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
    done
    printf '\nSpace the split used there: ours %d KiB (record included), split -b %d KiB.\n' \
        "$ours_kib" "$peer_kib"
    umount "$mnt"
}
[ "${BENCH_XFS:-1}" = 0 ] || xfs_row
