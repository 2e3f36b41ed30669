# What the benchmarks of kerbolo-cli against other tools share, sourced by each after its usage():
# the command line PATH/TO/kerbolo-cli [SIZE_MIB] [RUNS] read into $cli, $size_mib and $runs
# (RUNS defaulting to $default_runs), and run() and median() over the timings.
#   name=bench/NAME.sh default_runs=N; . common.sh "$@"

case ${1-} in
    -h | --help)
        usage
        exit 0
        ;;
esac
wrong_usage() {
    echo "$name: $1" >&2
    echo "Try '$name --help' for more information." >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 3 ] || wrong_usage "takes the kerbolo-cli program and up to two numbers"
[ -f "$1" ] && [ -x "$1" ] || wrong_usage "'$1' is not an executable program"
cli=$(realpath "$1")
size_mib=${2:-${BENCH_SIZE_MIB:-1024}}
runs=${3:-${BENCH_RUNS:-$default_runs}}
for number in "$size_mib" "$runs"; do
    [[ $number =~ ^[1-9][0-9]*$ ]] ||
        wrong_usage "SIZE_MIB and RUNS are whole numbers above zero, not '$number'"
done

# BENCH_CPUS=0,1 runs every timed command on those cores alone.
pin=()
[ -z "${BENCH_CPUS-}" ] || pin=(taskset -c "$BENCH_CPUS")
declare -A seconds rss cpu
# run NAME CLEANUP COMMAND...: one timed run, its seconds and processor time (user and system)
# kept, and its peak RSS; its seconds also in $took.
run() {
    local name=$1 cleanup=$2
    shift 2
    eval "$cleanup"
    sync
    local start end
    start=$(date +%s%N)
    "${pin[@]}" /usr/bin/time -f "%M %U %S" -o time.out "$@" >/dev/null
    end=$(date +%s%N)
    took=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')
    seconds[$name]+="$took "
    local kib user system
    read -r kib user system <time.out
    rss[$name]=$((kib > ${rss[$name]:-0} ? kib : ${rss[$name]:-0}))
    cpu[$name]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
}

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
