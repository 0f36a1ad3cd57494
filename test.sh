#!/usr/bin/env bash
# Builds Vexal and runs every test with CTest.
#   ./test.sh              the normal build in build/
#   ./test.sh --sanitize   the same tests under AddressSanitizer + UBSan, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vexal_install_deps

preset=default
[ "${1:-}" = "--sanitize" ] && preset=sanitize
werror=${VEXAL_WERROR:-OFF}

cmake --preset "$preset" -DVEXAL_WERROR="$werror" >/dev/null
builddir=build
[ "$preset" = sanitize ] && builddir=build-sanitize
cmake --build "$builddir" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$builddir" --output-on-failure -j "$(nproc)"
