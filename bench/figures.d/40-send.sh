# Exchanges a second from the shell: vexal-send beside a pyserial loop, against devsim.
/usr/bin/python3 -c 'import serial' 2>/dev/null || { echo "python3-serial not installed" >&2; exit 77; }
[ -x build/src/send/vexal-send ] || { echo "no build/src/send/vexal-send (./test.sh builds it)" >&2; exit 77; }
cmd="bench/send/send_bench.py --count $FIGURES_COUNT"
out=$(/usr/bin/python3 $cmd | tee /dev/stderr) || exit 1
rate() { grep -F "$1" <<<"$out" | sed -n 's/.* \([0-9.]*\) exchanges\/s .*/\1/p' | head -1; }
echo "| vexal-send exchanges a second (\"ID?\", 115200) | $(rate 'vexal-send') | pyserial read_until $(rate 'read_until'); pyserial one read $(rate 'one read') | \`$cmd\` |"
