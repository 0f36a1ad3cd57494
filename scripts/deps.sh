#!/usr/bin/env bash
# Installs the Debian packages Vexal needs to build and test, when any is missing.
# Sourced by test.sh and run.sh; extra package names may be passed as arguments.
vexal_install_deps() {
    # The validators and tools of the packaging tests: desktop entry, AppStream, the MIME type's
    # rules and database, the manual pages, dpkg-shlibdeps for the .deb's dependencies and
    # lintian, Debian's own check of the .deb. clang and its runtime (libFuzzer, the sanitizers)
    # build the fuzz targets. libtelnet-dev (with pkg-config) for RFC 2217; ser2net for the tests
    # of ports on another machine. libpcre2-dev for the regular expressions of replies; perl's
    # prove reads vexal-send's TAP in its tests. socat and setpriv (util-linux) run a client of
    # the exchange service as another user. libsimdjson-dev reads exchange logs in vexal-monitor.
    # libxcb1-dev: the terminal screen's blink drawn by the X server; xvfb for the tests that
    # run windows on a real X server (tests/x11).
    local pkgs=(cmake ninja-build g++ pkg-config libgtest-dev qt6-base-dev fonts-dejavu-core
        libtelnet-dev ser2net libpcre2-dev perl libsimdjson-dev
        desktop-file-utils appstream libxml2-utils shared-mime-info man-db dpkg-dev lintian
        clang libclang-rt-14-dev nlohmann-json3-dev socat util-linux libxcb1-dev xvfb "$@")
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y "${missing[@]}" || { apt-get update && apt-get install -y "${missing[@]}"; }
}
