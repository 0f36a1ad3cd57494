#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, starting from its seed corpus; new
# inputs collect in BUILD_DIR/corpus/<Unit>, a crash in BUILD_DIR/crashes/<Unit>/.
#   run_fuzz.sh BUILD_DIR SECONDS
# Prints the inputs run per target; on a crash, the reproducer and the command that replays it.
# Exit status 1 when any target found a crash.
set -uo pipefail
build=$1
seconds=$2
list=$build/tests/fuzz/fuzz_targets.txt
[ -f "$list" ] || { echo "no fuzz targets in $build" >&2; exit 1; }
failed=0
while read -r unit seeds; do
    target=$build/tests/fuzz/fuzz_$unit
    work=$build/corpus/$unit
    crashes=$build/crashes/$unit
    mkdir -p "$work" "$crashes"
    log=$build/fuzz_$unit.log
    # The settings files the readers take are at most 16 KiB; the other texts are short.
    "$target" -max_total_time="$seconds" -max_len=17000 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$seeds" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ $status -eq 0 ]; then
        printf '%-16s %10s inputs run in %s s\n' "$unit" "${runs:-?}" "$seconds"
    else
        failed=1
        printf '%-16s FAILED after %s inputs (exit %s); log: %s\n' "$unit" "${runs:-?}" \
            "$status" "$log"
        grep -E 'ERROR: |property does not hold|SUMMARY' "$log" | head -5
        for crash in "$crashes"/*; do
            [ -f "$crash" ] || continue
            echo "  reproducer: $crash"
            echo "  replay:     $target $crash"
        done
    fi
done <"$list"
exit $failed
