# vexal-monitor: a day of 10 Hz polling (864,000 exchanges from a generated log, through the same
# code as the window), a 1 GiB log beside jq and a Python json loop, its idle wake-ups, the
# period of a 10 ms poll on a port of its own and through the running Vexal against devsim, and
# the time from a command typed in Vexal to the monitor (bench/monitor/vexal_bench.py).
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
bench=build-bench/bench/monitor/monitor_bench
[ -x "$bench" ] || { echo "no $bench (cmake --preset bench && cmake --build build-bench --target monitor_bench)" >&2; exit 77; }
[ -x build/src/monitor/vexal-monitor ] || { echo "no build/src/monitor/vexal-monitor (./test.sh builds it)" >&2; exit 77; }
work=$(mktemp -d /tmp/vexal-monitor-figures-XXXXXX)
trap 'kill %1 2>/dev/null; rm -rf "$work"' EXIT
"$bench" generate "$work/day.jsonl" 864000 || exit 1
day=$("$bench" window "$work/day.jsonl" 2>/dev/null | tee /dev/stderr) || exit 1
"$bench" generate "$work/gib.jsonl" 3962000 || exit 1
gib=$("$bench" window "$work/gib.jsonl" 2>/dev/null | tee /dev/stderr) || exit 1
jq_s=$( { /usr/bin/time -f '%e' jq -c . "$work/gib.jsonl" >/dev/null; } 2>&1 | tail -1)
py_s=$( { /usr/bin/time -f '%e' python3 -c 'import json,sys
for line in open(sys.argv[1], "rb"): json.loads(line)' "$work/gib.jsonl"; } 2>&1 | tail -1)
rm -f "$work/gib.jsonl"
idle=$(bench/monitor/idle_wakes.sh "$((FIGURES_SECONDS / 3 < 10 ? 10 : FIGURES_SECONDS / 3))" | tee /dev/stderr) || exit 1
mkdir -p "$work/cfg/Vornik/Vexal"
build/tools/devsim/devsim --write-settings "$work/cfg/Vornik/Vexal/Vexal.ini" COM_PORT=COM20 COM_BPS=115200 || exit 1
build/tools/devsim/devsim --link "$work/ttyV" --table "$work/cfg/Vornik/Vexal/ports.conf" --com 20 --quiet >"$work/ready" &
for _ in $(seq 100); do grep -q READY "$work/ready" 2>/dev/null && break; sleep 0.05; done
poll=$(XDG_CONFIG_HOME="$work/cfg" "$bench" poll COM20 10 "$FIGURES_COUNT" | tee /dev/stderr) || exit 1
kill %1 2>/dev/null
vexal_cmd="bench/monitor/vexal_bench.py --count $((FIGURES_COUNT / 10 < 30 ? 30 : FIGURES_COUNT / 10)) --idle $((FIGURES_SECONDS / 3 < 10 ? 10 : FIGURES_SECONDS / 3)) --poll-count $FIGURES_COUNT"
attached=$(python3 $vexal_cmd | tee /dev/stderr) || exit 1
pick() { sed -n "s/^$2: //p" <<<"$1"; }
echo "| vexal-monitor, 864,000 exchanges (a day at 10 Hz): resident memory | $(pick "$day" 'resident memory') | no peer holds such a history | \`$bench generate day.jsonl 864000; $bench window day.jsonl\` |"
echo "| vexal-monitor, same: one plot redraw (main-thread CPU) | whole day $(pick "$day" 'plot redraw, whole file'); 1 hour $(pick "$day" 'plot redraw, 1 hour'); 1 minute $(pick "$day" 'plot redraw, 1 minute') | - | same run |"
echo "| vexal-monitor, same: one table scroll step with its repaint (main-thread CPU) | $(pick "$day" 'table scroll step') | - | same run |"
echo "| vexal-monitor, a 1 GiB exchange log (3,962,000 lines): first rows on screen; every row, statistics and plot | $(pick "$gib" 'first rows on screen'); $(pick "$gib" 'whole file, statistics and plot') | jq -c . $jq_s s; Python json.loads loop $py_s s | \`$bench window gib.jsonl\` |"
echo "| vexal-monitor idle, nothing arriving: main-thread wake-ups a second | log followed: $(pick "$idle" 'following a log, nothing written' | cut -d' ' -f1); waiting for a Vexal: $(pick "$idle" 'waiting for a Vexal to start' | cut -d' ' -f1) | - | \`bench/monitor/idle_wakes.sh\` |"
echo "| vexal-monitor poll of MEAS? every 10 ms on its own port (devsim, reads to the delimiter) | $(sed -n 's/.*exchanges: //p' <<<"$poll") | - | \`$bench poll COM20 10 $FIGURES_COUNT\` |"
echo "| vexal-monitor poll of MEAS? every 10 ms through the running Vexal, terminal screen open | $(sed -n 's/.*through the running Vexal, [0-9]* exchanges: //p' <<<"$attached") | - | \`$vexal_cmd\` |"
echo "| ID? typed in Vexal (xdotool, Xvfb) to the attached monitor: Vexal's exchange log line to the monitor's --log line | $(sed -n 's/^typed ID? -> monitor (after Vexal.s exchange log line): //p' <<<"$attached") | - | same run |"
echo "| Vexal idle (main thread) with vexal-monitor attached | $(pick "$attached" 'Vexal idle with the monitor attached') | without a subscriber: $(pick "$attached" 'Vexal idle without a subscriber') | same run |"
echo "| vexal-monitor idle while attached, nothing arriving | $(pick "$attached" 'monitor idle, attached') | - | same run |"
