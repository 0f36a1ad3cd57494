#!/usr/bin/env bash
# Builds Vexal and runs every test with CTest.
#   ./test.sh              the normal build in build/
#   ./test.sh --sanitize   the same tests under AddressSanitizer + UBSan, in build-sanitize/
#   ./test.sh --tsan       the same tests under ThreadSanitizer, in build-tsan/
#   ./test.sh --fuzz [SECONDS]  builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in
#                          build-fuzz/ and runs each for SECONDS (default 60)
# Further arguments go to ctest (for example -R '^(settings|serial|terminal)\.').
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vexal_install_deps

preset=default
builddir=build
case "${1:-}" in
--sanitize) preset=sanitize builddir=build-sanitize ;;
--tsan) preset=tsan builddir=build-tsan ;;
--fuzz) preset=fuzz builddir=build-fuzz ;;
esac
[ "$preset" != default ] && shift
werror=${VEXAL_WERROR:-OFF}

cmake --preset "$preset" -DVEXAL_WERROR="$werror" >/dev/null
cmake --build "$builddir" -j "$(nproc)"
if [ "$preset" = fuzz ]; then
    exec tests/fuzz/run_fuzz.sh "$builddir" "${1:-60}"
fi
export QT_QPA_PLATFORM=offscreen
# A test that hangs ends after five minutes instead of holding the run (tests without their
# own TIMEOUT).
ctest --test-dir "$builddir" --output-on-failure --timeout 300 -j "$(nproc)" "$@"
