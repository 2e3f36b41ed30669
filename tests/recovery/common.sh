# What the recovery tests share, sourced by each: par2 at hand, a folder of the test's own that
# goes at the end (in $work_parent where the test sets it, else the temporary folder), failures
# counted, bytes that look random and are the same for the same seed, and a folder's state to
# compare. Without its folder a test does not start: every path it writes is inside it.
command -v par2 >/dev/null || { echo "FAIL: par2 is not installed"; exit 1; }
work=$(mktemp -d "${work_parent:-${TMPDIR:-/tmp}}/recovery.XXXXXX") && [ -d "$work" ] ||
    { echo "FAIL: no folder for the test"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# bytes SIZE SEED
bytes() { openssl enc -aes-128-ctr -pass "pass:$2" -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c "$1"; }
# Every name, size and time in the folder and the bytes of every file below it: what an action
# that refuses must leave as it was.
folder_state() { (cd "$1" && ls -lA --time-style=+%s.%N . && find . -type f -exec md5sum {} + | sort); }
