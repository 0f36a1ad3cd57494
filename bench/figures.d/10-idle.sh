# Idle CPU and wake-ups: Vexal's terminal screen open on devsim at 115200, beside CuteCom and
# GtkTerm open on devsim's pty, each once focused and once with another program's window focused;
# Vexal's main window alone and every window of it open.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
command -v Xvfb >/dev/null || { echo "Xvfb not installed" >&2; exit 77; }
[ -x build/src/app/vexal ] || { echo "no build/src/app/vexal (./test.sh builds it)" >&2; exit 77; }
idle="bench/idle/measure_idle.sh --seconds $FIGURES_SECONDS --rounds $FIGURES_ROUNDS"
cmd="$idle vexal-terminal cutecom-open gtkterm-open vexal-main vexal-all"
out=$($cmd | tee /dev/stderr) || exit 1
unfocused_cmd="$idle --unfocused vexal-terminal cutecom-open gtkterm-open"
unfocused=$($unfocused_cmd | tee /dev/stderr) || exit 1
# "NAME: cpu % M [A..B]; main wake-ups/s M [A..B]; all threads ...; Xvfb cpu % ..."
field() { sed -n "s/^$2: .*$3 \([^;]*\);.*/\1/p" <<<"$1"; }
cpu() { field "$1" "$2" "cpu %"; }
wakes() { field "$1" "$2" "main wake-ups\/s"; }
echo "| Idle CPU, terminal screen open and focused, port open (% of one core) | $(cpu "$out" vexal-terminal) | CuteCom $(cpu "$out" cutecom-open); GtkTerm $(cpu "$out" gtkterm-open) | \`$cmd\` |"
echo "| Idle wake-ups of the main thread a second, same | $(wakes "$out" vexal-terminal) | CuteCom $(wakes "$out" cutecom-open); GtkTerm $(wakes "$out" gtkterm-open) | same run |"
echo "| Idle CPU, nothing of the program focused (% of one core) | $(cpu "$unfocused" vexal-terminal) | CuteCom $(cpu "$unfocused" cutecom-open); GtkTerm $(cpu "$unfocused" gtkterm-open) | \`$unfocused_cmd\` |"
echo "| Idle wake-ups of the main thread a second, nothing focused | $(wakes "$unfocused" vexal-terminal) | CuteCom $(wakes "$unfocused" cutecom-open); GtkTerm $(wakes "$unfocused" gtkterm-open) | same run |"
echo "| Idle, main window alone, connected: CPU %; main-thread wake-ups a second | $(cpu "$out" vexal-main); $(wakes "$out" vexal-main) | no likeness among the peers | first run |"
echo "| Idle, every window open, terminal screen focused: CPU %; main-thread wake-ups a second | $(cpu "$out" vexal-all); $(wakes "$out" vexal-all) | no likeness among the peers | first run |"
