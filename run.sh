#!/usr/bin/env bash
# Builds Vexal and starts it talking to a simulated device, in a demo configuration home of its
# own (build/demo-home), so the user's real settings and port table stay untouched.
#   ./run.sh            build, start devsim as COM20, start Vexal on it; devsim stops with Vexal
# The program itself, for real ports, is build/src/app/vexal (see README.md).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

. scripts/deps.sh
extra=()
# Without a display the demo runs on a virtual one.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    extra+=(xvfb xauth)
fi
vexal_install_deps "${extra[@]}"

cmake --preset default >/dev/null
cmake --build build -j "$(nproc)" --target vexal devsim vexal-send vexal-monitor

demo="$root/build/demo-home"
folder="$demo/Vornik/Vexal"
link="$demo/ttyVexalDemo"
com=20
mkdir -p "$folder"
chmod 700 "$demo"

# The working copy of the demo, written by the program's own settings writer (devsim
# --write-settings): defaults with COM_PORT on the simulated device and function keys that try its
# behaviours. An existing file keeps the user's demo changes; only its COM_PORT is set.
ini="$folder/Vexal.ini"
demo_keys=("COM_PORT=COM$com")
if [ ! -f "$ini" ]; then
    demo_keys+=('MEM0=ID?' 'MEM1=ECHO hello' 'MEM2=BYTES 64' 'MEM3=DELAY 300 late'
        'MEM4=SPLIT 100 two parts' 'MEM5=CTRL' 'MEM6=MEAS?')
fi
build/tools/devsim/devsim --write-settings "$ini" "${demo_keys[@]}" ||
    echo "The demo settings could not be updated; Vexal will repair them at start." >&2

# devsim publishes the pty as $link and enters it in the demo's port table as COM20.
ready="$demo/devsim.ready"
rm -f "$ready"
build/tools/devsim/devsim --link "$link" --table "$folder/ports.conf" --com "$com" \
    >"$ready" 2>"$demo/devsim.log" &
devsim_pid=$!
stop_devsim() {
    if kill -0 "$devsim_pid" 2>/dev/null; then
        kill -TERM "$devsim_pid"
        wait "$devsim_pid" 2>/dev/null || true
    fi
}
trap stop_devsim EXIT INT TERM
for _ in $(seq 100); do
    grep -q '^READY' "$ready" 2>/dev/null && break
    kill -0 "$devsim_pid" 2>/dev/null || { cat "$demo/devsim.log" >&2; exit 1; }
    sleep 0.05
done
grep -q '^READY' "$ready" || { echo "devsim did not start" >&2; exit 1; }
echo "Simulated device on COM$com ($link); try ID? or ECHO text in the terminal screen."
echo "Scripts share the port through Vexal: XDG_CONFIG_HOME=$demo build/src/send/vexal-send 'ID?'"
echo "Watch every exchange live, polling the simulated instrument at 10 Hz:"
echo "  XDG_CONFIG_HOME=$demo build/src/monitor/vexal-monitor --poll 'MEAS?' --interval 100 --values 'T=(?<temp>[-\\d.]+) V=(?<volt>[-\\d.]+) I=(?<amp>[-\\d.]+)'"

run=(env "XDG_CONFIG_HOME=$demo" build/src/app/vexal)
if [ ${#extra[@]} -gt 0 ]; then
    echo "No display found: running on a virtual display (xvfb-run)."
    run=(xvfb-run -a "${run[@]}")
fi
status=0
"${run[@]}" || status=$?
exit "$status"
