# Exchanges a second from the shell against devsim: vexal-send with the terminal screen's waits
# and ending replies at their delimiter, beside pyserial loops and tio.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
/usr/bin/python3 -c 'import serial' 2>/dev/null || { echo "python3-serial not installed" >&2; exit 77; }
[ -x build/src/send/vexal-send ] || { echo "no build/src/send/vexal-send (./test.sh builds it)" >&2; exit 77; }
cmd="bench/send/send_bench.py --count $FIGURES_COUNT"
out=$(/usr/bin/python3 $cmd | tee /dev/stderr) || exit 1
# "  NAME   R exchanges/s  ..."; "-" when the row is missing (a peer not installed).
rate() {
    local r
    r=$(grep -F "  $1 " <<<"$out" | sed -n 's/.* \([0-9.]*\) exchanges\/s .*/\1/p' | head -1)
    echo "${r:--}"
}
stdin=$(rate 'vexal-send, commands on standard input')
repeat=$(rate "vexal-send --repeat (the terminal screen's waits)")
until=$(rate 'vexal-send --repeat --until-delimiter')
gap=$(rate 'pyserial loop: write, one read ending on the 12 ms gap')
readuntil=$(rate 'pyserial loop: write, read_until CR')
tio=$(rate 'tio -r, one process per exchange')
echo "| vexal-send exchanges a second (\"ID?\", 115200), the terminal screen's waits | $stdin (standard input); $repeat (--repeat) | pyserial, one read ending on a 12 ms gap $gap; tio -r $tio | \`$cmd\` |"
echo "| vexal-send exchanges a second, --repeat --until-delimiter | $until | pyserial read_until CR $readuntil | same run |"
