#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmark and the Debian package need
# (dpkg-dev and file for the package's library dependencies; the validators for its checks; the
# MinGW-w64 compilers and wine64 for the Windows build and its tests; dpkg-dev and a deb-src
# entry for the Windows build's libjpeg and gf-complete, cross-built from Debian's source
# packages, and autoconf, automake and libtool for gf-complete's configure script; Debian's
# MinGW zlib for its CRC32; djpeg for the Linux decode its test compares with; nsis for the
# Windows installer).
# As root it installs what is missing; otherwise it names the packages and fails.
set -euo pipefail

packages=(
    cmake g++ ninja-build make pkg-config
    libgtest-dev
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
    libjpeg62-turbo-dev libxcb1-dev libxxhash-dev xxhash
    libgf-complete-dev nettle-dev zlib1g-dev par2
    xvfb xauth openbox x11-utils fonts-wqy-microhei fonts-liberation
    time coreutils locales
    dpkg-dev file desktop-file-utils appstream man-db shared-mime-info bash-completion lintian
    python3
    exfat-fuse exfatprogs xfsprogs
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64
    autoconf automake libtool libz-mingw-w64-dev
    libjpeg-turbo-progs nsis
)

# Another apt or dpkg (unattended-upgrades, a second install) may hold apt's locks: each apt-get
# waits for them, at most this many seconds, and says so, rather than failing at once. apt-get
# waits for dpkg's lock itself (DPkg::Lock::Timeout); the package lists' lock, which `update`
# takes, it does not wait for (apt 2.6), so that one is tried again here until the same time.
lock_wait=${KERBOLO_APT_LOCK_WAIT:-600}
apt_get() {
    local errors status said=false lock_timeout=0 deadline=$((SECONDS + lock_wait))
    errors=$(mktemp)
    while :; do
        status=0
        apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@" 2>"$errors" || status=$?
        if [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$errors" &&
            [ "$SECONDS" -lt "$deadline" ]; then
            # The first refusal is said; after it apt-get waits for dpkg's lock on its own.
            if ! $said; then
                echo "Waiting for another apt or dpkg to let go of its lock (at most" \
                    "$lock_wait seconds): $(grep -m1 -o 'held by process.*' "$errors" || true)" >&2
                said=true
            fi
            lock_timeout=$((deadline - SECONDS))
            sleep 2
            continue
        fi
        cat "$errors" >&2
        rm -f "$errors"
        return "$status"
    done
}

# A source package the Windows build fetches with `apt-get source` (gf-complete is in the same
# suite and component, so one check finds the entries for both).
jpeg_source=libjpeg-turbo
sources_known() { apt-get source --print-uris "$jpeg_source" >/dev/null 2>&1; }
deb_src_file=/etc/apt/sources.list.d/kerbolo-deb-src.sources

# deb-src entries for this release's main suite, from the machine's own deb entries (one-line
# lists and deb822 .sources), so the source comes from the mirror the binaries come from. Only
# entries of this release's codename with the main component: third-party archives rarely carry
# sources, and a missing index fails `apt-get update`.
write_deb_src_entries() {
    local codename file
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    {
        echo "# Written by Kerbolo's scripts/install-deps.sh: the sources of the suites below."
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -f "$file" ] || continue
            awk -v codename="$codename" '
                function emit() {
                    if (types ~ /(^| )deb( |$)/ && suites ~ ("(^| )" codename "( |$)") &&
                        components ~ /(^| )main( |$)/ && enabled != "no") {
                        print "Types: deb-src"; print "URIs: " uris; print "Suites: " codename
                        print "Components: main"
                        if (signed != "") print "Signed-By: " signed
                        print ""
                    }
                    types = uris = suites = components = signed = enabled = ""
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { emit(); next }
                { key = tolower($1); sub(/^[^:]*:[ \t]*/, ""); value = $0 }
                key == "types:" { types = value }
                key == "uris:" { uris = value }
                key == "suites:" { suites = value }
                key == "components:" { components = value }
                key == "signed-by:" { signed = value }
                key == "enabled:" { enabled = tolower(value) }
                END { emit() }
            ' "$file"
        done
        # One-line entries: deb [options] URI SUITE COMPONENT...
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$file" ] || continue
            awk -v codename="$codename" '
                $1 == "deb" {
                    options = ""; i = 2
                    if ($2 ~ /^\[/) {
                        while (i < NF && $i !~ /\]$/) { options = options " " $i; i++ }
                        options = options " " $i; i++
                    }
                    if ($(i + 1) != codename) next
                    for (c = i + 2; c <= NF; c++) if ($c == "main") {
                        print "Types: deb-src"; print "URIs: " $i; print "Suites: " codename
                        print "Components: main"
                        if (match(options, /signed-by=[^] ]+/))
                            print "Signed-By: " substr(options, RSTART + 10, RLENGTH - 10)
                        print ""; break
                    }
                }
            ' "$file"
        done
    } >"$deb_src_file.new"
    mv "$deb_src_file.new" "$deb_src_file"
}

if ! sources_known; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt knows no source package $jpeg_source (the Windows build cross-builds it):" >&2
        echo "add a deb-src entry for this release's main suite and run apt-get update" >&2
        exit 1
    fi
    [ -e "$deb_src_file" ] || write_deb_src_entries
    if ! grep -q '^Types: deb-src' "$deb_src_file"; then
        echo "Found no Debian main suite in the apt sources to add deb-src entries for;" >&2
        echo "add one for $jpeg_source (the Windows build cross-builds it)" >&2
        exit 1
    fi
    echo "Added the sources of the Debian archive to apt ($deb_src_file)"
    apt_get update -qq
    sources_known || { echo "apt still knows no source package $jpeg_source" >&2; exit 1; }
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
