#!/usr/bin/env bash
# The layers point one way: engine/ includes only engine/ and the platform without its Qt part,
# and platform/ outside platform/qt/ only itself. An include of a layer above (texts/, ui/,
# cli/, app/, platform/qt/, a generated form) fails here, before it can tie the engine to a
# window.
#
#   layers_test.sh SOURCE_ROOT      checks the tree
#   layers_test.sh --self-test      shows that an upward include is found
set -euo pipefail

# The project's own includes of the files under $1 (a folder of $root), as "file: include".
includes_of() {
    local folder=$1
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
        "$root/$folder" |
        sed -E 's|^'"$root"'/([^:]*):[0-9]+:[^"]*"([^"]*)".*|\1: \2|'
}

# Prints every include of a file under $1 (leaving out $2, a subfolder) that does not start
# with one of the allowed prefixes; fails when there is one.
check_layer() {
    local folder=$1 outside=$2
    shift 2
    local found=0 line file target prefix allowed
    while IFS= read -r line; do
        file=${line%%: *}
        target=${line#*: }
        [[ -n $outside && $file == "$outside"/* ]] && continue
        allowed=0
        for prefix in "$@"; do
            [[ $target == "$prefix"* && $target != platform/qt/* ]] && allowed=1
        done
        if ((!allowed)); then
            echo "$file includes $target, from a layer above $folder/" >&2
            found=1
        fi
    done < <(includes_of "$folder")
    return $found
}

check_tree() {
    root=$1
    local status=0
    check_layer engine "" engine/ platform/ || status=1
    check_layer platform platform/qt platform/ || status=1
    return $status
}

if [[ ${1:-} == --self-test ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/engine" "$work/platform/qt" "$work/platform/posix"
    printf '#include "platform/file_functions.h"\n' >"$work/engine/good.cpp"
    printf '#include "platform/qt/shell.h"\n' >"$work/platform/qt/own.cpp"
    check_tree "$work" || { echo "self-test: a clean tree was refused" >&2; exit 1; }
    for upward in 'engine/split.cpp:ui/Main.h' 'engine/split.cpp:texts/texts.h' \
        'engine/join.cpp:platform/qt/shell.h' 'platform/posix/a.cpp:engine/split.h' \
        'platform/posix/b.cpp:cli/console.h'; do
        file=${upward%%:*}
        printf '#include <cstdio>\n  #  include "%s"\n' "${upward#*:}" >"$work/$file"
        if check_tree "$work" 2>/dev/null; then
            echo "self-test: $file including ${upward#*:} was not found" >&2
            exit 1
        fi
        rm "$work/$file"
    done
    echo "self-test: every upward include was found"
    exit 0
fi

check_tree "${1:?usage: layers_test.sh SOURCE_ROOT | --self-test}"
echo "engine/ and platform/ include nothing from a layer above them"
