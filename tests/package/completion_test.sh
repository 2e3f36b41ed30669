#!/usr/bin/env bash
# Drives the bash completion of kerbolo-cli as bash-completion does: COMP_WORDS and COMP_CWORD
# for a typed line, then the completion function; compares the offered words.
#   completion_test.sh PATH/TO/kerbolo-cli.bash
set -uo pipefail

completion=$(realpath "$1")
source /usr/share/bash-completion/bash_completion
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch movie.avi movie.avi.3h0 movie.avi.3h1 notes.txt other.3h0 vol.001 vol.002
mkdir music

# offered LINE: the sorted words offered for the last word of LINE (a trailing space starts a
# new, empty word).
offered() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kerbolo_cli kerbolo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failures=0
while IFS='|' read -r line expected; do
    [[ -z $line || $line == '#'* ]] && continue
    actual=$(offered "$line")
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: '$line' offered '$actual', expected '$expected'"
        ((failures++))
    fi
done <<'CASES'
# typed line|words offered
kerbolo-cli |join repair split verify
kerbolo-cli s|split
kerbolo-cli --quiet j|join
kerbolo-cli --|-- --bytes --force --help --into --lang --no-record --pieces --quiet --recovery --version
kerbolo-cli -|-- --bytes --force --help --into --lang --no-record --pieces --quiet --recovery --version -V -b -h -n -q
kerbolo-cli --f|--force
kerbolo-cli --force j|join
kerbolo-cli --force --lang cn join o|other.3h0
kerbolo-cli --lang |cn en
kerbolo-cli --lang c|cn
kerbolo-cli --lang=|cn en
kerbolo-cli --lang cn |join repair split verify
kerbolo-cli split |movie.avi movie.avi.3h0 movie.avi.3h1 music notes.txt other.3h0 vol.001 vol.002
kerbolo-cli split no|notes.txt
kerbolo-cli split movie.avi |
kerbolo-cli join |movie.avi.3h0 music other.3h0 vol.001
kerbolo-cli join m|movie.avi.3h0 music
kerbolo-cli join n|notes.txt
kerbolo-cli join -- |movie.avi.3h0 music other.3h0 vol.001
kerbolo-cli -- join o|other.3h0
kerbolo-cli verify |movie.avi.3h0 music other.3h0 vol.001
kerbolo-cli verify movie.avi.3h0 |
kerbolo-cli join movie.avi.3h0 |movie.avi movie.avi.3h0 movie.avi.3h1 music notes.txt other.3h0 vol.001 vol.002
# Options stand anywhere before `--`, after the command word too.
kerbolo-cli split movie.avi 1400 --q|--quiet
kerbolo-cli split movie.avi 1400 -|-- --bytes --force --help --into --lang --no-record --pieces --quiet --recovery --version -V -b -h -n -q
kerbolo-cli join --quiet m|movie.avi.3h0 music
kerbolo-cli join -q movie.avi.3h0 --force n|notes.txt
kerbolo-cli join movie.avi.3h0 --lang |cn en
kerbolo-cli join movie.avi.3h0 --lang cn out |
kerbolo-cli join v|vol.001
kerbolo-cli join -- -|
kerbolo-cli split -- -|
kerbolo-cli -- |join repair split verify
kerbolo-cli --recovery 5% |join repair split verify
kerbolo-cli join -- movie.avi.3h0 no|notes.txt
kerbolo-cli join movie.avi.3h0 out |
# The sizes: a value that is no text, units for a number typed, one text after it.
kerbolo-cli split -b |
kerbolo-cli split --bytes 25|25G 25GB 25GiB 25K 25KB 25KiB 25M 25MB 25MiB
kerbolo-cli split --bytes=25M|25M 25MB 25MiB
kerbolo-cli split -b 25MB no|notes.txt
kerbolo-cli split --pieces 3 no|notes.txt
kerbolo-cli split -n |
kerbolo-cli -n 3 split |movie.avi movie.avi.3h0 movie.avi.3h1 music notes.txt other.3h0 vol.001 vol.002
kerbolo-cli split movie.avi -b 1400K |
kerbolo-cli --p|--pieces
kerbolo-cli split --into |music
kerbolo-cli split --into=m|music
kerbolo-cli split --into music mo|movie.avi movie.avi.3h0 movie.avi.3h1
CASES

((failures == 0)) && echo "all completion cases offered the expected words"
exit $((failures > 0))
