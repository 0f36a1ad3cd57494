# One scroll step (Up and Down in turn) on a log of 3900 lines or more, timed from outside Vexal:
# CPU of its main thread from the XTEST key until the repaint is over (the X server's DAMAGE
# report of the log area, then 20 ms without more), and the latency to the repaint.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
[ -x build/src/app/vexal ] || { echo "no build/src/app/vexal (./test.sh builds it)" >&2; exit 77; }
cmd="bench/terminal/measure_keys.py --rounds $FIGURES_ROUNDS --count 60 scroll"
out=$($cmd | tee /dev/stderr)
status=$?
[ $status -eq 0 ] || exit $status
line=$(grep '^Scroll step' <<<"$out")
[ -n "$line" ] || { echo "no figure in the output" >&2; exit 1; }
drawn=$(sed -n 's/.*: drawn \([^;]*\) ms;.*/\1/p' <<<"$line")
main=$(sed -n 's/.*main thread CPU \([^;]*\) us;.*/\1/p' <<<"$line")
xserver=$(sed -n 's/.*X server \([0-9]*\) .*/\1/p' <<<"$line")
echo "| One scroll step on a 3900-line log: main-thread CPU from the XTEST key until its repaint is over (median [range]); the key to the X damage of the repaint; the X server's CPU | ${main%% *} µs [${main#* [}; ${drawn%% *} ms; ${xserver} µs | not measured: no peer keeps such a log | \`$cmd\` |"
