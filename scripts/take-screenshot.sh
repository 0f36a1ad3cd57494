#!/usr/bin/env bash
# Takes the terminal screen's screenshot for the AppStream metainfo, for real: Vexal on a
# virtual display (Xvfb), talking to the simulated device, after a few commands typed as a user
# types them. Writes resources/screenshot-terminal.png (the window alone, cropped).
#   scripts/take-screenshot.sh        (after ./test.sh or ./run.sh has built build/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/deps.sh
vexal_install_deps xvfb xauth xdotool imagemagick
[ -x build/src/app/vexal ] && [ -x build/tools/devsim/devsim ] ||
    { echo "build first: ./test.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vexal-shot-XXXXXX")
chmod 700 "$work"
mkdir -m 700 "$work/config" "$work/run"
folder=$work/config/Vornik/Vexal
mkdir -p "$folder"
devsim_pid=
cleanup() {
    [ -n "$devsim_pid" ] && kill -TERM "$devsim_pid" 2>/dev/null && wait "$devsim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

{
    printf '\xEF\xBB\xBF'
    for line in '.VER=Vexal  (Ver. 1.00)' '.BEGIN' AUTO_CLR=ON BK_COLOR=NAVY CHK_CMD=id \
        COM_BITS=8 COM_BPS=9600 COM_BUF=1K COM_PARITY=None COM_PORT=COM3 COM_STOP=1 \
        DELIMITER=CR ENBL_NULL=OFF FUNC_KEY=ON INPUT_MAX=N LINE_NUM=OFF MAIN_POS=TL \
        MARK_COLOR=WHITE MEM0=ID? MEM1='ECHO hello' MEM2='BYTES 64' MEM3='DELAY 300 late' \
        MEM4='SPLIT 100 two parts' MEM5=CTRL MEM6=function-7 MEM7=function-8 \
        MEM8=function-9 MEM9=function-10 PORT_SPEED=HIGH R_TIMEOUT=ON START_DISP=ON '.END'; do
        printf '%s\r\n' "$line"
    done
} >"$folder/Vexal.ini"

build/tools/devsim/devsim --link "$work/ttyUSB0" --table "$folder/ports.conf" --com 3 --quiet \
    >"$work/devsim.ready" &
devsim_pid=$!
for _ in $(seq 100); do
    grep -q '^READY' "$work/devsim.ready" 2>/dev/null && break
    sleep 0.05
done

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
build/src/app/vexal &
vexal=$!
# The terminal screen's caption shows the insert mode (INS/OVR) once it is up.
for _ in $(seq 300); do
    win=$(xdotool search --name 'OVR|INS' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "no terminal screen" >&2; kill $vexal; exit 1; }
sleep 3 # the connection notice closes after two seconds
type_command() {
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    xdotool type --delay 40 "$1"
    xdotool key Return
    sleep 0.8
}
type_command 'ID?'
type_command 'ECHO hello'
type_command 'CTRL'
type_command 'BYTES 40'
type_command 'DELAY 300 late reply'
xdotool type --delay 40 'ECHO next'
sleep 0.5
import -window "$win" "$SHOT"
kill $vexal
wait $vexal 2>/dev/null || true
SESSION
chmod +x "$work/session.sh"
env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" SHOT="$work/shot.png" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh"
# A small palette PNG keeps the repository light; the screen has few colours.
convert "$work/shot.png" -strip -dither None -colors 64 PNG8:resources/screenshot-terminal.png
identify resources/screenshot-terminal.png
