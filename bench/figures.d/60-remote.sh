# ID? through ser2net on localhost (RFC 2217 and raw TCP, ser2net forwarding at once) beside the
# same devsim directly: median and p99 of an exchange, and the open.
bench=build-bench/bench/serial/remote_bench
[ -x $bench ] || { echo "no $bench (cmake --preset bench && cmake --build build-bench)" >&2; exit 77; }
[ -x /usr/sbin/ser2net ] || { echo "no ser2net (apt-get install ser2net)" >&2; exit 77; }
cmd="$bench --count $FIGURES_COUNT --no-chardelay"
out=$($cmd) || exit 1
echo "$out" >&2
/usr/bin/python3 - "$cmd" <<PY
import sys
rows = {}
for line in """$out""".splitlines():
    for name in ("devsim directly (pty)", "ser2net RFC 2217", "ser2net raw TCP"):
        f = line[len(name):].split()
        if line.startswith(name) and f and f[0][0].isdigit():
            rows[name] = [float(x) for x in f[:4]]
d = rows["devsim directly (pty)"]
for name in ("ser2net RFC 2217", "ser2net raw TCP"):
    r = rows[name]
    print("| ID? through %s on localhost | median %.0f µs (+%.0f µs), p99 %.0f µs, open %.0f µs |"
          " devsim directly: median %.0f µs, p99 %.0f µs | \`%s\` |"
          % (name, r[1], r[1] - d[1], r[2], r[3], d[1], d[2], sys.argv[1]))
PY
