# Idle CPU and wake-ups: Vexal's terminal screen open on devsim at 115200, beside CuteCom and
# GtkTerm open on devsim's pty.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
command -v Xvfb >/dev/null || { echo "Xvfb not installed" >&2; exit 77; }
[ -x build/src/app/vexal ] || { echo "no build/src/app/vexal (./test.sh builds it)" >&2; exit 77; }
cmd="bench/idle/measure_idle.sh --seconds $FIGURES_SECONDS --rounds $FIGURES_ROUNDS vexal-terminal cutecom-open gtkterm-open"
out=$($cmd | tee /dev/stderr) || exit 1
# "NAME: cpu % M [A..B]; main wake-ups/s M [A..B]; all threads ...; Xvfb cpu % ..."
field() { sed -n "s/^$1: .*$2 \([^;]*\);.*/\1/p" <<<"$out"; }
cpu() { field "$1" "cpu %"; }
wakes() { field "$1" "main wake-ups\/s"; }
echo "| Idle CPU, terminal screen open, port open (% of one core) | $(cpu vexal-terminal) | CuteCom $(cpu cutecom-open); GtkTerm $(cpu gtkterm-open) | \`$cmd\` |"
echo "| Idle wake-ups of the main thread a second | $(wakes vexal-terminal) | CuteCom $(wakes cutecom-open); GtkTerm $(wakes gtkterm-open) | same run |"
