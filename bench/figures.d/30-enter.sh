# Enter to reply drawn at 115200 on devsim, timed from outside Vexal: from the XTEST key to the
# X server's DAMAGE report of the reply in the log area, less the fixed waits of the exchange
# rules (the 12 ms read interval and the worker's 50 ms pause).
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
[ -x build/src/app/vexal ] || { echo "no build/src/app/vexal (./test.sh builds it)" >&2; exit 77; }
cmd="bench/terminal/measure_keys.py --rounds $FIGURES_ROUNDS --count 60 --anchor enter"
out=$($cmd | tee /dev/stderr)
status=$?
[ $status -eq 0 ] || exit $status
line=$(grep '^Enter to reply drawn' <<<"$out")
[ -n "$line" ] || { echo "no figure in the output" >&2; exit 1; }
drawn=$(sed -n 's/.*: drawn \([^;]*\) ms;.*/\1/p' <<<"$line")
main=$(sed -n 's/.*main thread CPU \([0-9]*\) .*/\1/p' <<<"$line")
xserver=$(sed -n 's/.*X server \([0-9]*\) .*/\1/p' <<<"$line")
written=$(sed -n 's/.*written \([0-9]*\) .*/\1/p' <<<"$line")
waits=$(sed -n 's/.*less \([0-9]*\) ms of rule waits.*/\1/p' <<<"$line")
anchor=$(sed -n 's/^Anchor .*: drawn \([^;]*\) ms;.*/\1/p' <<<"$out")
echo "| Enter to reply drawn, 115200: from the XTEST key to the X damage of the reply in the log, less the ${waits} ms of fixed waits (median [range]; per exchange: CPU of the main thread, of the X server, bytes written) | ${drawn%% *} ms [${drawn#* [}; ${main} µs, ${xserver} µs, $((written / 1024)) KiB | no peer has such an exchange; the anchor (bench/terminal/enter_anchor.c: an Xlib window without a toolkit, the same exchange and waits, the floor of the X path, the wakes and the device here) ${anchor%% *} ms [${anchor#* [} | \`$cmd\` |"
