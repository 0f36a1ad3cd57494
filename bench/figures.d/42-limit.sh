# vexal-send --until-delimiter at the line's limit: beside the C loop anchor and pyserial's
# read_until loop on a local pty and through ser2net (RFC 2217, raw TCP), and 1, 8 and 64 ports
# at once.
: "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
/usr/bin/python3 -c 'import serial' 2>/dev/null || { echo "python3-serial not installed" >&2; exit 77; }
[ -x /usr/sbin/ser2net ] || { echo "no ser2net (apt-get install ser2net)" >&2; exit 77; }
command -v cc >/dev/null || { echo "no cc for the C loop" >&2; exit 77; }
[ -x build/src/send/vexal-send ] || { echo "no build/src/send/vexal-send (./test.sh builds it)" >&2; exit 77; }
cmd="bench/send/limit_bench.py --rounds $((FIGURES_ROUNDS < 5 ? 5 : FIGURES_ROUNDS)) --count $((FIGURES_COUNT * 3)) --port-count $FIGURES_COUNT"
out=$(/usr/bin/python3 $cmd | tee /dev/stderr) || exit 1
/usr/bin/python3 - "$cmd" <<PY
import re, sys
rows = {}
for line in """$out""".splitlines():
    m = re.match(r"  (.+?)\s+([0-9.]+) us each \[([0-9.]+)\.\.([0-9.]+)\]  median\s+([0-9.]+)  p99\s+([0-9.]+)  cpu\s+([0-9.]+) us", line)
    if m:
        rows[m.group(1)] = [float(x) for x in m.groups()[1:]]
def f(name):
    r = rows[name]
    return "%.1f µs an exchange (median %.0f µs, p99 %.0f µs)" % (r[0], r[3], r[4])
cmd = "\`%s\`" % sys.argv[1]
print("| vexal-send --until-delimiter, local pty | %s | C loop %s; pyserial read_until %s | %s |"
      % (f("vexal-send --until-delimiter"), f("C loop (write, poll, read until CR)"),
         f("pyserial write, read_until CR"), cmd))
print("| vexal-send --until-delimiter through ser2net on localhost | RFC 2217 %s; raw TCP %s | C loop over a raw TCP line %s; pyserial rfc2217:// %s | same run |"
      % (f("vexal-send --until-delimiter, RFC 2217"), f("vexal-send --until-delimiter, raw TCP"),
         f("C loop over a raw TCP line"), f("pyserial rfc2217:// write, read_until CR")))
ports = [k for k in rows if k.endswith("at once") and not k.startswith("C loops")]
loops = [k for k in rows if k.startswith("C loops")]
print("| vexal-send on several ports at once, --until-delimiter scripts | %s | the C loop on as many ports at once (the machine's floor): %s | same run |"
      % ("; ".join("%s: median %.0f µs, CPU %.1f µs an exchange" % (k, rows[k][3], rows[k][5]) for k in ports),
         "; ".join("%s: median %.0f µs" % (k[len("C loops on "):], rows[k][3]) for k in loops)))
PY
