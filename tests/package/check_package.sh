#!/usr/bin/env bash
# Builds the Debian package and checks it without installing it into the system.
#   check_package.sh build DIR     release build and .deb in DIR, unpacked into DIR/root
#   check_package.sh CHECK DIR     one check of that package: control, contents, desktop_entry,
#                                  metainfo, man_pages, mime, icons, lintian, programs
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
check=$1
dir=$2
root=$dir/root

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

deb() {
    [ -f "$dir/deb-path" ] || fail "no package built in $dir (run the build step first)"
    cat "$dir/deb-path"
}

# The value of KEY= in the desktop entry.
desktop_value() {
    sed -n "s/^$1=//p" "$root/usr/share/applications/kerbolo.desktop"
}

case $check in
build)
    mkdir -p "$dir"
    "$source_dir/scripts/build-package.sh" "$dir/build" | tee "$dir/build.log"
    tail -n 1 "$dir/build.log" >"$dir/deb-path"
    rm -rf "$root"
    dpkg-deb -x "$(deb)" "$root"
    ;;

control)
    package=$(deb)
    arch=$(dpkg --print-architecture)
    [ "$(basename "$package")" = "kerbolo_2.2_${arch}.deb" ] || fail "file name $(basename "$package")"
    dpkg-deb --info "$package"
    field() { dpkg-deb --field "$package" "$1"; }
    [ "$(field Package)" = kerbolo ] || fail "Package: $(field Package)"
    [ "$(field Version)" = 2.2 ] || fail "Version: $(field Version)"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
    [ "$(field Section)" = utils ] || fail "Section: $(field Section)"
    email=$(sed -n 's/^KERBOLO_MAKER_EMAIL:STRING=//p' "$dir/build/CMakeCache.txt")
    [[ $(field Maintainer) == *" <$email>" ]] || fail "Maintainer: $(field Maintainer)"
    description=$(field Description)
    [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"
    # dpkg reads a long-description line that begins with a full stop (other than a lone one,
    # the empty line) as a control statement.
    ! tail -n +2 <<<"$description" | grep -E '^ *\.' | grep -vxE ' *\.' ||
        fail "a line of the long description begins with a full stop"
    # Each entry of Depends, one a line, the version condition aside.
    depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g')
    for wanted in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libxxhash0 \
        qt6-qpa-plugins qt6-translations-l10n "fonts-wqy-microhei | fonts-noto-cjk" xdg-utils; do
        grep -qxF "$wanted" <<<"$depends" || fail "Depends lacks '$wanted': $(field Depends)"
    done
    ;;

contents)
    listing=$(dpkg-deb --contents "$(deb)")
    echo "$listing"
    awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' <<<"$listing" ||
        fail "entries not owned by root/root"
    actual=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | sort)
    expected=$(grep -v '^#' "$here/expected-contents.txt" | sort)
    diff -u <(echo "$expected") <(echo "$actual") || fail "the package's files differ from the list"
    ;;

desktop_entry)
    entry=$root/usr/share/applications/kerbolo.desktop
    cat "$entry"
    output=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $output"
    [ -z "$output" ] || fail "desktop-file-validate: $output"
    exec_line=$(desktop_value Exec)
    [[ $exec_line == *' %f' ]] || fail "Exec passes no file: $exec_line"
    program=${exec_line%% *}
    [ -x "$root$program" ] || fail "Exec names $program, which the package lacks"
    # Started where the user is, so that the first browse and relative names are theirs; F1
    # finds the installed help on its own.
    [ -z "$(desktop_value Path)" ] || fail "Path=$(desktop_value Path): the program would start there"
    [ -f "$root/usr/share/kerbolo/ReadmeEN.htm" ] || fail "no installed help"
    [ "$(desktop_value Icon)" = kerbolo ] || fail "Icon=$(desktop_value Icon)"
    [ "$(desktop_value MimeType)" = "application/x-kerbolo-piece;" ] ||
        fail "MimeType=$(desktop_value MimeType)"
    [ "$(desktop_value Categories)" = "Utility;FileTools;" ] ||
        fail "Categories=$(desktop_value Categories)"
    for key in 'GenericName' 'GenericName\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]' 'Keywords'; do
        [ -n "$(desktop_value "$key")" ] || fail "no $key"
    done
    [[ ";$(desktop_value Keywords)" == *";split;join;pieces;"* ]] ||
        fail "Keywords=$(desktop_value Keywords)"
    ;;

metainfo)
    metainfo=$root/usr/share/metainfo/org.example.kerbolo.metainfo.xml
    output=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $output"
    echo "$output"
    ! grep -E '^(E|W):' <<<"$output" || fail "appstreamcli reports errors or warnings"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$root/usr/share/applications/$launchable" ] || fail "launchable $launchable not packaged"
    for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
        [ -x "$root/usr/bin/$binary" ] || fail "binary $binary not packaged"
    done
    grep -q '<release version="2.2"' "$metainfo" || fail "no release 2.2"
    for screenshot in $(sed -n 's:.*<image>.*/\(.*\)</image>.*:\1:p' "$metainfo"); do
        [ -f "$source_dir/docs/screenshots/$screenshot" ] || fail "no screenshot $screenshot"
    done
    ;;

man_pages)
    for page in "$root"/usr/share/man/man1/kerbolo-cli.1.gz "$root"/usr/share/man/man1/Kerbolo.1.gz; do
        # An ASCII locale: the pages must render on any terminal.
        warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
        text=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null)
        for section in NAME SYNOPSIS DESCRIPTION "PIECE NAMES" EXAMPLES "SEE ALSO"; do
            grep -qx "$section" <<<"$text" || fail "$(basename "$page") has no $section"
        done
        grep -qF 'cat $(ls -v movie.avi.3h[0-9]*) > movie.avi' <<<"$text" ||
            fail "$(basename "$page") does not show the join with plain tools"
    done
    text=$(LC_ALL=C MANWIDTH=80 man -l "$root/usr/share/man/man1/kerbolo-cli.1.gz" 2>/dev/null)
    grep -qx "EXIT STATUS" <<<"$text" || fail "kerbolo-cli.1 has no EXIT STATUS"
    # Every option and command the program's own help names is in its manual page.
    for word in $("$root/usr/bin/kerbolo-cli" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z]+|^ *(split|join) '); do
        grep -qF -- "$word" <<<"$text" || fail "kerbolo-cli.1 does not mention $word"
    done
    ;;

mime)
    # The database a desktop builds from the packaged file knows the first piece's type.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/mime/packages"
    cp "$root/usr/share/mime/packages/kerbolo.xml" "$work/mime/packages/"
    output=$(XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1)
    [ -z "$output" ] || fail "update-mime-database: $output"
    grep -qxE '[0-9]+:application/x-kerbolo-piece:\*\.3h0' "$work/mime/globs2" ||
        fail "no glob *.3h0 for application/x-kerbolo-piece: $(cat "$work/mime/globs2")"
    ;;

icons)
    for size in 16 32 48 64 128 256; do
        icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/kerbolo.png
        described=$(file -b "$icon")
        [[ $described == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
            fail "$icon: $described"
    done
    svg=$root/usr/share/icons/hicolor/scalable/apps/kerbolo.svg
    [[ $(file -b "$svg") == "SVG Scalable Vector Graphics image"* ]] || fail "$svg: $(file -b "$svg")"
    grep -q 'viewBox="0 0 32 32"' "$svg" || fail "$svg has not the 32 x 32 design's view box"
    ;;

lintian)
    # Debian's own package checker: no errors and no warnings.
    lintian --fail-on error,warning "$(deb)" || fail "lintian"
    ;;

programs)
    # The packaged programs are the release build, stripped, and run with the system's libraries.
    for program in Kerbolo kerbolo-cli; do
        [[ $(file -b "$root/usr/bin/$program") == *", stripped"* ]] || fail "$program not stripped"
    done
    [ "$("$root/usr/bin/kerbolo-cli" --version)" = "kerbolo-cli 2.2" ] || fail "kerbolo-cli --version"
    ;;

*)
    fail "unknown check $check"
    ;;
esac
echo "$check: ok"
