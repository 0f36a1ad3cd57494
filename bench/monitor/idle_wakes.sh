#!/usr/bin/env bash
# Wake-ups of vexal-monitor's main thread while nothing arrives: following a log nobody writes,
# and waiting for a Vexal to start (no Vexal running). Voluntary context switches of the main
# thread over SECONDS, after a settling second; offscreen, in a configuration home of its own.
#   bench/monitor/idle_wakes.sh [SECONDS]
set -euo pipefail
seconds=${1:-20}
monitor=${VEXAL_MONITOR:-build/src/monitor/vexal-monitor}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
printf '%s\n' '{"time":"2027-01-05T00:00:00.000+00:00","port":"COM20","path":"/tmp/x","command":"MEAS?","reply":"T=1","reply_hex":"54 3d 31 0d","status":"ok","round_trip_us":100,"ended_by":"delimiter"}' >"$home/log.jsonl"
wakes() { sed -n 's/^voluntary_ctxt_switches:\s*//p' "/proc/$1/task/$1/status"; }
measure() {
    local name=$1
    shift
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$home/cfg" XDG_RUNTIME_DIR="$home/run" \
        "$monitor" "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    local before after
    before=$(wakes "$pid")
    sleep "$seconds"
    after=$(wakes "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v n="$name" -v a="$before" -v b="$after" -v s="$seconds" \
        'BEGIN { printf "%s: %.2f main-thread wake-ups a second\n", n, (b - a) / s }'
}
measure "following a log, nothing written" "$home/log.jsonl"
measure "waiting for a Vexal to start" --vexal
