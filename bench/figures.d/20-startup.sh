# First window and memory, port closed, beside CuteCom and GtkTerm.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
command -v Xvfb >/dev/null || { echo "Xvfb not installed" >&2; exit 77; }
[ -x build/src/app/vexal ] || { echo "no build/src/app/vexal (./test.sh builds it)" >&2; exit 77; }
rounds=$((FIGURES_ROUNDS < 5 ? 5 : FIGURES_ROUNDS))
cmd="bench/startup/measure_startup.py --rounds $rounds"
out=$($cmd | tee /dev/stderr) || exit 1
# "NAME: first window M ms [A..B]; Pss M MiB [A..B]; Rss M MiB [A..B]"
field() { sed -n "s/^$1: .*$2 \([^;]*\)\(;.*\)\{0,1\}$/\1/p" <<<"$out"; }
echo "| First window on the screen, from start | $(field vexal 'first window') | CuteCom $(field cutecom 'first window'); GtkTerm $(field gtkterm 'first window') | \`$cmd\` |"
echo "| Memory after the first window (Pss) | $(field vexal Pss) | CuteCom $(field cutecom Pss); GtkTerm $(field gtkterm Pss) | same run |"
