#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and lists it with dpkg-deb:
# name, version, section, the dependencies dpkg-shlibdeps found, and the installed files; then
# lintian, Debian's own checker, must report no error and no warning.
#   check_deb.sh CPACK BUILD_DIR VERSION      (VERSION with its Debian revision, 1.0.0-1)
set -uo pipefail
cpack=$1
build=$2
version=$3
id=example.belmoris_quadrel.vexal

if ! command -v dpkg-deb >/dev/null; then
    echo "dpkg-deb not found: not a Debian system, nothing to check"
    exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexal-deb-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
debs=("$tmp"/vexal_*.deb)
[ -f "${debs[0]}" ] || { cat "$tmp/cpack.log" >&2; echo "FAIL: no vexal_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vexal ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6; do
    [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
echo "Depends: $depends"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/files"
for file in usr/bin/vexal usr/bin/vexal-devsim "usr/share/applications/$id.desktop" \
    "usr/share/metainfo/$id.metainfo.xml" usr/share/mime/packages/vexal.xml \
    usr/share/icons/hicolor/256x256/apps/vexal.png usr/share/icons/hicolor/scalable/apps/vexal.svg \
    usr/share/icons/hicolor/48x48/mimetypes/application-x-vexal-config.png \
    usr/share/man/man1/vexal.1.gz usr/share/man/man1/vexal-devsim.1.gz \
    usr/bin/vexal-send usr/share/man/man1/vexal-send.1.gz \
    usr/bin/vexal-monitor usr/share/man/man1/vexal-monitor.1.gz \
    "usr/share/applications/$id.monitor.desktop" \
    usr/share/doc/vexal/copyright usr/share/doc/vexal/changelog.Debian.gz; do
    grep -qx "\./$file" "$tmp/files" || fail "the package lacks /$file"
done
# Nothing of the build or the tests belongs in the package.
! grep -Eq '_tests$|/devsim$|\.a$|/include/' "$tmp/files" || fail "stray files: $(grep -E '_tests$|/devsim$|\.a$|/include/' "$tmp/files")"

# The change log's first entry is this version.
dpkg-deb -x "$deb" "$tmp/root"
top=$(zcat "$tmp/root/usr/share/doc/vexal/changelog.Debian.gz" | head -1)
[[ $top == "vexal ($version) "* ]] || fail "changelog.Debian.gz begins with: $top"

# lintian: no error and no warning (informational tags are shown, not counted; the one override
# the package carries is explained in resources/debian/lintian-overrides).
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
    status=$?
    cat "$tmp/lintian.log"
    tags=$(grep -Ec '^[EW]: ' "$tmp/lintian.log")
    if [ "$tags" -gt 0 ] || [ $status -ne 0 ]; then
        fail "lintian (exit $status): $tags errors and warnings"
    else
        echo "lintian: no error, no warning"
    fi
else
    echo "lintian not found (scripts/deps.sh installs it): the package was not checked by it"
fi

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "package checked: $(wc -l <"$tmp/files") entries"
