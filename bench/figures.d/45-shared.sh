# ID? through the running Vexal's exchange service beside vexal-send on the port of its own, and
# an idle Vexal with the service open and without it.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
[ -x build/src/send/vexal-send ] || { echo "no build/src/send/vexal-send (./test.sh builds it)" >&2; exit 77; }
[ -x build/src/app/vexal ] || { echo "no build/src/app/vexal (./test.sh builds it)" >&2; exit 77; }
# Each exchange with the terminal screen's waits takes about 62 ms: a fifth of the send row's count.
count=$((FIGURES_COUNT / 5 < 20 ? 20 : FIGURES_COUNT / 5))
cmd="bench/send/shared_bench.py --count $count --idle $FIGURES_SECONDS"
out=$(/usr/bin/python3 $cmd | tee /dev/stderr) || exit 1
# "  NAME   own-port   through-Vexal   added" (ms); "  NAME   CPU-ms/s   wake-ups/s"
trip() { grep -F "  $1 " <<<"$out" | head -1 | awk '{printf "%s ms (own port %s ms, +%s ms)", $(NF-1), $(NF-2), $NF}'; }
idle() { grep -F "  $1 " <<<"$out" | head -1 | awk '{printf "%s ms CPU a second, %s wake-ups/s", $(NF-1), $NF}'; }
echo "| ID? through the running Vexal (exchange service), median round trip | $(trip 'default read'); --until-delimiter $(trip '--until-delimiter') | no peer shares its port | \`$cmd\` |"
echo "| Idle Vexal (offscreen, all threads) with the exchange service open | $(idle 'service open') | the same Vexal without the service: $(idle 'service not open') | same run |"
