#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree: every file where the menus,
# the software centres, the icon theme and man look for it, the validators of desktop entries,
# AppStream and shared-mime-info, and the command-line options of the installed program.
#   check_install.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1
build=$2
id=example.belmoris_quadrel.vexal

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexal-install-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
dest=$tmp/root
usr=$dest/usr
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
need() {
    command -v "$1" >/dev/null || { echo "$1 not found (scripts/deps.sh installs $2)" >&2; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need xmllint libxml2-utils

if ! DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

# The files, where they are looked for.
expected=(
    bin/vexal bin/vexal-devsim bin/vexal-send bin/vexal-monitor
    "share/applications/$id.desktop" "share/applications/$id.monitor.desktop"
    "share/metainfo/$id.metainfo.xml"
    share/mime/packages/vexal.xml
    share/icons/hicolor/scalable/apps/vexal.svg
    share/icons/hicolor/scalable/mimetypes/application-x-vexal-config.svg
    share/man/man1/vexal.1.gz share/man/man1/vexal-devsim.1.gz share/man/man1/vexal-send.1.gz
    share/man/man1/vexal-monitor.1.gz
    share/doc/vexal/copyright share/doc/vexal/changelog.Debian.gz
)
for size in 16 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/vexal.png"
        "share/icons/hicolor/${size}x$size/mimetypes/application-x-vexal-config.png")
done
for file in "${expected[@]}"; do
    [ -f "$usr/$file" ] || fail "missing /usr/$file"
done
for program in vexal vexal-devsim vexal-monitor; do
    [ -x "$usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done

# A theme icon must have the size of its folder.
png_size() {
    local w h
    read -r w h < <(od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4, $7*256+$8}')
    echo "${w}x$h"
}
for icon in "$usr"/share/icons/hicolor/*x*/*/*.png; do
    folder=$(basename "$(dirname "$(dirname "$icon")")")
    [ "$(png_size "$icon")" = "$folder" ] || fail "$icon is $(png_size "$icon"), not $folder"
done

# The desktop entry: valid without a single hint; its icon and file type resolve.
desktop=$usr/share/applications/$id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "Icon=$icon is not in the theme"
mime=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$desktop")
[ "$mime" = application/x-vexal-config ] || fail "MimeType= is '$mime'"
grep -q "<mime-type type=\"$mime\">" "$usr/share/mime/packages/vexal.xml" ||
    fail "the MIME package does not define $mime"
[ -f "$usr/share/icons/hicolor/48x48/mimetypes/${mime/\//-}.png" ] ||
    fail "no document icon for $mime"
monitor=$usr/share/applications/$id.monitor.desktop
out=$(desktop-file-validate "$monitor" 2>&1) || fail "desktop-file-validate of the monitor failed"
[ -z "$out" ] || fail "desktop-file-validate of the monitor: $out"
grep -qx "Exec=vexal-monitor %f" "$monitor" || fail "the monitor's entry does not start vexal-monitor"

# AppStream: the metainfo alone, and with the tree it describes.
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >"$tmp/as.log" 2>&1 ||
    { cat "$tmp/as.log" >&2; fail "appstreamcli validate"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not launch $id.desktop"
grep -q "<mediatype>$mime</mediatype>" "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not name $mime"

# The MIME package against shared-mime-info's own rules (the DTD inside its database), then
# compiled into a private database: the glob and the content match must be there.
dtd=$tmp/mime-info.dtd
sed -n '/<!DOCTYPE mime-info \[/,/^\]>/p' /usr/share/mime/packages/freedesktop.org.xml |
    sed '1d;$d' >"$dtd"
if [ -s "$dtd" ]; then
    xmllint --noout --dtdvalid "$dtd" "$usr/share/mime/packages/vexal.xml" ||
        fail "xmllint against the shared-mime-info DTD"
else
    fail "no shared-mime-info DTD (scripts/deps.sh installs shared-mime-info)"
fi
if command -v update-mime-database >/dev/null; then
    mkdir -p "$tmp/mime/packages"
    cp "$usr/share/mime/packages/vexal.xml" "$tmp/mime/packages/"
    update-mime-database "$tmp/mime" >"$tmp/mime.log" 2>&1 || fail "update-mime-database: $(cat "$tmp/mime.log")"
    grep -q "application/x-vexal-config:\*\.vxl" "$tmp/mime/globs2" || fail "no *.vxl glob"
    grep -aq ".VER=Vexal" "$tmp/mime/magic" || fail "no content match for .VER=Vexal"
    grep -aq $'\xef\xbb\xbf.VER=Vexal' "$tmp/mime/magic" || fail "the content match lacks the BOM"
fi

# The manual pages format without a warning.
if command -v man >/dev/null; then
    for page in vexal vexal-devsim vexal-send vexal-monitor; do
        warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page: $warnings"
        MANWIDTH=80 man -l "$usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" ||
            fail "man $page shows no NAME section"
    done
    MANWIDTH=80 man -l "$usr/share/man/man1/vexal.1.gz" 2>/dev/null | grep -q dialout ||
        fail "man vexal does not name the dialout group"
fi

# The options of the installed program: no display, no settings folder, no lock.
home=$tmp/home
mkdir -m 700 "$home"
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/run" "$usr/bin/vexal" "$@" >"$tmp/out" 2>"$tmp/err"
}
run --version
status=$?
[ $status -eq 0 ] || fail "vexal --version exited $status: $(cat "$tmp/err")"
grep -qx "Vexal [0-9][0-9.]*" "$tmp/out" || fail "vexal --version printed '$(cat "$tmp/out")'"
for option in --help -h; do
    run "$option"
    status=$?
    [ $status -eq 0 ] || fail "vexal $option exited $status: $(cat "$tmp/err")"
    for word in "Usage: vexal \[FILE.vxl\]" Vexal.ini ports.conf Vexal.exe.lock dialout vexal-devsim; do
        grep -q "$word" "$tmp/out" || fail "vexal $option does not mention $word"
    done
    [ ! -s "$tmp/err" ] || fail "vexal $option wrote to standard error: $(cat "$tmp/err")"
done
run --foo
status=$?
[ $status -eq 2 ] || fail "vexal --foo exited $status"
[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "vexal --foo printed '$(cat "$tmp/err")' to standard error"
grep -q -- "--foo" "$tmp/err" || fail "vexal --foo does not name the option"
[ ! -s "$tmp/out" ] || fail "vexal --foo wrote to standard output"
[ -z "$(ls -A "$home")" ] || fail "the options touched the home folder: $(ls -A "$home")"

env -i PATH=/usr/bin:/bin "$usr/bin/vexal-devsim" --help >"$tmp/out" 2>&1 ||
    fail "vexal-devsim --help failed"
grep -q -- "--link PATH" "$tmp/out" || fail "vexal-devsim --help prints no usage"
# vexal-monitor answers --help without a display and writes nothing.
env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
    "$usr/bin/vexal-monitor" --help >"$tmp/out" 2>&1 || fail "vexal-monitor --help failed"
grep -q "Usage: vexal-monitor" "$tmp/out" || fail "vexal-monitor --help prints no usage"
grep -q "Monitor.json" "$tmp/out" || fail "vexal-monitor --help does not name its settings file"
[ -z "$(ls -A "$home")" ] || fail "vexal-monitor --help touched the home folder: $(ls -A "$home")"

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "installation checked: ${#expected[@]} files"
