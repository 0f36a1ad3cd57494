# One port discovery scan of this machine's /sys, beside Qt's and pyserial's port lists.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
bench=build-bench/bench/serial/serial_bench
[ -x $bench ] || { echo "no $bench (cmake --preset bench && cmake --build build-bench)" >&2; exit 77; }
cmd="$bench --benchmark_filter='BM_VexalDiscoverPorts|BM_QtAvailablePorts|BM_PyserialComports' --benchmark_format=json"
eval "$cmd" 2>/dev/null >/tmp/vexal-figures-discovery.$$.json || { rm -f /tmp/vexal-figures-discovery.$$.json; exit 1; }
/usr/bin/python3 - "$cmd" /tmp/vexal-figures-discovery.$$.json <<'PY'
import json, sys
data = json.load(open(sys.argv[2]))
scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
times = {}
for b in data["benchmarks"]:
    times[b["name"].split("/")[0]] = (b["real_time"] * scale[b["time_unit"]], int(b.get("ports", 0)))
def text(name):
    if name not in times:
        return "not measured"
    us, ports = times[name]
    return "%.1f µs (%d port%s)" % (us, ports, "" if ports == 1 else "s")
sys.stderr.write(json.dumps(times) + "\n")
print("| Port discovery, one scan of /sys | %s | Qt QSerialPortInfo %s; pyserial comports %s | `%s` |"
      % (text("BM_VexalDiscoverPorts"), text("BM_QtAvailablePorts"), text("BM_PyserialComports"),
         sys.argv[1].replace(" --benchmark_format=json", "").replace("|", "\\|")))
PY
status=$?
rm -f /tmp/vexal-figures-discovery.$$.json
exit $status
