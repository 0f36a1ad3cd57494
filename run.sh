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
cmake --build build -j "$(nproc)" --target vexal devsim

demo="$root/build/demo-home"
folder="$demo/Vornik/Vexal"
link="$demo/ttyVexalDemo"
com=20
mkdir -p "$folder"
chmod 700 "$demo"

# The working copy of the demo: defaults with COM_PORT on the simulated device. An existing file
# keeps the user's demo changes; only its COM_PORT line is set.
ini="$folder/Vexal.ini"
if [ ! -f "$ini" ]; then
    {
        printf '\xEF\xBB\xBF'
        for line in '.VER=Vexal  (Ver. 1.00)' '.BEGIN' AUTO_CLR=OFF BK_COLOR=NAVY CHK_CMD=id \
            COM_BITS=8 COM_BPS=9600 COM_BUF=1K COM_PARITY=None "COM_PORT=COM$com" COM_STOP=1 \
            DELIMITER=CR ENBL_NULL=OFF FUNC_KEY=ON INPUT_MAX=N LINE_NUM=OFF MAIN_POS=TL \
            MARK_COLOR=WHITE MEM0=ID? MEM1='ECHO hello' MEM2='BYTES 64' MEM3='DELAY 300 late' \
            MEM4='SPLIT 100 two parts' MEM5=CTRL MEM6=function-7 MEM7=function-8 \
            MEM8=function-9 MEM9=function-10 PORT_SPEED=HIGH R_TIMEOUT=ON START_DISP=ON '.END'; do
            printf '%s\r\n' "$line"
        done
    } >"$ini"
else
    sed -i "s/^COM_PORT=.*\r\$/COM_PORT=COM$com\r/" "$ini"
fi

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

run=(env "XDG_CONFIG_HOME=$demo" build/src/app/vexal)
if [ ${#extra[@]} -gt 0 ]; then
    echo "No display found: running on a virtual display (xvfb-run)."
    run=(xvfb-run -a "${run[@]}")
fi
status=0
"${run[@]}" || status=$?
exit "$status"
