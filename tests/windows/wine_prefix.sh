#!/usr/bin/env bash
# The Wine the Windows tests run under, in a prefix of the build's own.
#   wine_prefix.sh start PREFIX LOCALES [DPI]: a persistent wineserver and a booted prefix, so that no
#     Wine service is started by a test (one would hold ctest's output pipe open forever); the
#     locales the runs use (glibc's, compiled into LOCALES; Wine reads them by name); Wine's null
#     graphics driver, so that windows are real to the program but need no display; the fonts
#     below; and the screen's dots per inch when DPI is given (96 otherwise).
#   wine_prefix.sh fonts PREFIX: Chinese glyphs for the system's UI fonts (menus, message boxes)
#     and the Chinese face names, from WenQuanYi Micro Hei; for any prefix (a screenshot one too).
#     Quick, and the same each time it runs.
#   wine_prefix.sh drives PREFIX: drive Z: (the machine's /) without the disk device under it, for
#     any prefix: Wine reads a drive's device for its label and serial, which ties the runs to
#     whether this machine lets its disk be read (it can refuse even root) and says so in them.
#   wine_prefix.sh stop PREFIX: ends that wineserver and every process of the prefix.
set -euo pipefail
command=$1 prefix=$2
# No menu entries or file associations written into the desktop (winemenubuilder). The settings'
# names and values reach Wine as UTF-8 under this locale.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d LC_ALL=C.UTF-8
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
wine=/usr/lib/wine/wine64

# The CJK font as Wine's font links name it: its file and its face.
cjk_file=wqy-microhei.ttc
cjk_face="WenQuanYi Micro Hei"

reg_add() {
    "$wine" reg add "$@" /f </dev/null >/dev/null 2>&1
}

fonts() {
    # Glyphs a UI font lacks are taken from the linked font.
    local links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    local ui_font
    for ui_font in "Tahoma" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" \
        "Arial" "Lucida Sans Unicode"; do
        reg_add "$links" /v "$ui_font" /t REG_MULTI_SZ /d "$cjk_file,$cjk_face"
    done
    # A window that asks for the Chinese faces by name (SimSun, with GB2312_CHARSET) gets it.
    local replacements='HKCU\Software\Wine\Fonts\Replacements'
    local chinese_face
    for chinese_face in "宋体" "SimSun" "新宋体" "NSimSun" "黑体" "SimHei" "微软雅黑" \
        "Microsoft YaHei"; do
        reg_add "$replacements" /v "$chinese_face" /t REG_SZ /d "$cjk_face"
    done
    # Windows' own faces by the Liberation ones of the same widths, so that a text is as wide as
    # on Windows (Arial Black has no such twin: the bold of Liberation Sans stands in).
    local face twin
    for face in "Arial=Liberation Sans" "Arial Black=Liberation Sans" \
        "Times New Roman=Liberation Serif" "Courier New=Liberation Mono"; do
        twin=${face#*=} face=${face%%=*}
        reg_add "$replacements" /v "$face" /t REG_SZ /d "$twin"
        reg_add "$links" /v "$twin" /t REG_MULTI_SZ /d "$cjk_file,$cjk_face"
    done
}

drives() {
    # "z::" names the device of drive Z:; an empty one tells Wine no label or serial.
    ln -sfn /dev/null "$prefix/dosdevices/z::"
}

case $command in
start)
    locales=$3 dpi=${4:-}
    mkdir -p "$prefix" "$locales"
    for locale in zh_CN de_DE; do
        [ -d "$locales/$locale.UTF-8" ] && continue
        localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" >/dev/null 2>&1 || true
        [ -d "$locales/$locale.UTF-8" ] ||
            { echo "localedef could not compile $locale.UTF-8" >&2; exit 1; }
    done
    # A server left by an earlier run that was stopped half-way ends first (-p refuses to start
    # beside one).
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot </dev/null >/dev/null 2>&1
    # The driver and the fonts are read when a process starts its first window: set, then the
    # server started afresh so that nothing of the prefix runs with the old ones.
    reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null
    fonts
    drives
    if [ -n "$dpi" ]; then # the system's setting and the user's (winecfg's)
        reg_add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
            /v LogPixels /t REG_DWORD /d "$dpi"
        reg_add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
    fi
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot </dev/null >/dev/null 2>&1
    ;;
fonts)
    fonts
    ;;
drives)
    drives
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: wine_prefix.sh start PREFIX LOCALES | fonts|drives|stop PREFIX" >&2
    exit 2
    ;;
esac
