#!/usr/bin/python3
"""vexal-send --until-delimiter at the line's limit, in one run: "ID?" against devsim beside the
least a program can do (bench/send/exchange_loop.c: write, poll, read until CR) and beside a
pyserial loop (write, read_until CR), on a local pty and through ser2net on localhost (RFC 2217
and raw TCP, chardelay false); then 1, 8 and 64 ports at once, each running a script of
COUNT_PORTS exchanges, beside as many C loops at once on the same devices (the floor any program
meets on this machine: the simulated devices and the ptys' kernel work share its cores).

    /usr/bin/python3 bench/send/limit_bench.py [--build build] [--rounds 5] [--count 3000]
                                               [--port-count 1000] [--ports 1,8,64]

Rounds alternate the order of the loops. "us each" is the run's wall time over its exchanges
(vexal-send's start included); median and p99 are each loop's own exchange times (vexal-send:
--stats, the write to the reply's last byte; the loops: the write to the end of the read);
"cpu us" is the CPU time (user and system, all threads) of the loop's process over its
exchanges. Needs ./test.sh's build (devsim, vexal-send, the modem-line preload of the tests),
cc, ser2net and Debian's python3-serial (run with /usr/bin/python3). Runs in a private
configuration home; never part of CTest.
"""
import argparse
import math
import os
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

try:
    import serial
except ImportError:
    sys.exit("limit_bench: needs pyserial (sudo apt-get install -y python3-serial; run with "
             "/usr/bin/python3)")

HERE = os.path.dirname(os.path.abspath(__file__))
ID_LINE = b"VEXAL DEVSIM 1.0"
LOCAL_COM = 20
RFC2217_COM = 21
RAW_COM = 22
FIRST_PORT_COM = 30  # 64 ports: COM30 to COM93

DEFAULTS = [
    "AUTO_CLR=OFF", "BK_COLOR=NAVY", "CHK_CMD=id", "COM_BITS=8", "COM_BPS=115200", "COM_BUF=1K",
    "COM_PARITY=None", "COM_PORT=COM%d" % LOCAL_COM, "COM_STOP=1", "DELIMITER=CR",
    "ENBL_NULL=OFF", "FUNC_KEY=ON", "INPUT_MAX=N", "LINE_NUM=OFF", "MAIN_POS=TL",
    "MARK_COLOR=WHITE",
] + ["MEM%d=function-%d" % (k, k + 1) for k in range(10)] + [
    "PORT_SPEED=HIGH", "R_TIMEOUT=ON", "START_DISP=ON",
]


def write_settings(path):
    lines = [".VER=Vexal  (Ver. 1.00)", ".BEGIN"] + DEFAULTS + [".END"]
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(l + "\r\n" for l in lines).encode())


def nearest_rank(sorted_values, p):
    return sorted_values[max(1, math.ceil(p / 100.0 * len(sorted_values))) - 1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Bench:
    def __init__(self, build, home):
        self.build = build
        self.home = home
        self.folder = os.path.join(home, "cfg/Vornik/Vexal")
        os.makedirs(self.folder)
        self.runtime = os.path.join(home, "run")
        os.makedirs(self.runtime, mode=0o700)
        write_settings(os.path.join(self.folder, "Vexal.ini"))
        self.table = os.path.join(self.folder, "ports.conf")
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "cfg"),
                        XDG_RUNTIME_DIR=self.runtime)
        self.children = []
        self.loop = os.path.join(home, "exchange_loop")
        subprocess.run(["cc", "-O2", "-o", self.loop, os.path.join(HERE, "exchange_loop.c")],
                       check=True)

    def devsim(self, com, link):
        proc = subprocess.Popen(
            [os.path.join(self.build, "tools/devsim/devsim"), "--link", link, "--table",
             self.table, "--com", str(com), "--quiet"], stdout=subprocess.PIPE)
        ready = proc.stdout.readline()
        if not ready.startswith(b"READY "):
            sys.exit("limit_bench: devsim did not start: %r" % ready)
        self.children.append(proc)
        return proc

    def ser2net(self, rfc2217_link, raw_link, rfc2217_port, raw_port):
        config = os.path.join(self.home, "ser2net.yaml")
        with open(config, "w") as f:
            f.write("%YAML 1.1\n---\n")
            # A line of its own for each: a client's connection makes ser2net open its device,
            # and a device still held for the last client turns the next one away.
            for name, accepter, port, link in (
                    ("rfc2217", "telnet(rfc2217),tcp", rfc2217_port, rfc2217_link),
                    ("raw", "tcp", raw_port, raw_link)):
                f.write("connection: &%s\n  accepter: %s,127.0.0.1,%d\n"
                        "  connector: serialdev,%s,115200n81,local\n"
                        "  options:\n    kickolduser: false\n    chardelay: false\n"
                        % (name, accepter, port, link))
        env = dict(os.environ, LD_PRELOAD=os.path.join(
            self.build, "tests/support/libvexal_uart_modem_lines.so"))
        proc = subprocess.Popen(["/usr/sbin/ser2net", "-n", "-u", "-P",
                                 os.path.join(self.home, "ser2net.pid"), "-c", config],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(proc)
        for port in (rfc2217_port, raw_port):
            for _ in range(500):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.01)
            else:
                sys.exit("limit_bench: ser2net does not listen on %d" % port)

    def stop(self):
        for proc in self.children:
            proc.send_signal(signal.SIGTERM)
            proc.wait()

    # Each run gives (us each, median us, p99 us, cpu us each).
    def timed(self, args, count, stdout=subprocess.PIPE):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        done = subprocess.run(args, stdout=stdout, stderr=subprocess.PIPE, env=self.env)
        seconds = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return done, 1e6 * seconds / count, 1e6 * cpu / count

    def c_loop(self, target, count):
        done, each, cpu = self.timed([self.loop, target, str(count)], count)
        found = re.search(rb"median_us ([0-9.]+) p99_us ([0-9.]+)", done.stdout)
        if done.returncode != 0 or not found:
            sys.exit("limit_bench: the C loop failed: %r %r" % (done.stdout, done.stderr))
        return each, float(found.group(1)), float(found.group(2)), cpu

    def vexal_send(self, count, com):
        args = [os.path.join(self.build, "src/send/vexal-send"), "--port", "COM%d" % com,
                "--repeat", str(count), "--stats", "--until-delimiter", "ID?"]
        done, each, cpu = self.timed(args, count)
        if done.returncode != 0 or done.stdout.split(b"\n")[:-1] != [ID_LINE] * count:
            sys.exit("limit_bench: vexal-send failed (%d): %r" % (done.returncode,
                                                                  done.stderr[:300]))
        found = re.search(rb"median ([0-9.]+) .* p99 ([0-9.]+)", done.stderr)
        return each, 1000 * float(found.group(1)), 1000 * float(found.group(2)), cpu

    def pyserial(self, url, count):
        port = serial.serial_for_url(url, baudrate=115200, timeout=1.0)
        times = []
        before = time.process_time()
        start = time.perf_counter()
        for _ in range(count):
            begun = time.perf_counter()
            # No reset_input_buffer: over rfc2217:// it waits for the server's answer (about
            # 50 ms); the loop is the least a script writer would write, as the C loop is.
            port.write(b"ID?\r")
            reply = port.read_until(b"\r")
            times.append(time.perf_counter() - begun)
            if reply != ID_LINE + b"\r":
                sys.exit("limit_bench: pyserial got %r" % reply)
        seconds = time.perf_counter() - start
        cpu = time.process_time() - before
        port.close()
        times.sort()
        return (1e6 * seconds / count, 1e6 * nearest_rank(times, 50),
                1e6 * nearest_rank(times, 99), 1e6 * cpu / count)

    def c_loops_at_once(self, n):
        """n C loops started together, one on each of the first n port devices; the median of
        their medians and the worst p99."""
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        procs = [subprocess.Popen([self.loop, os.path.join(self.home, "ttyP%d" % i),
                                   str(self.port_count)], stdout=subprocess.PIPE)
                 for i in range(n)]
        outs = [p.communicate()[0] for p in procs]
        seconds = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        medians, p99s = [], []
        for p, out in zip(procs, outs):
            found = re.search(rb"median_us ([0-9.]+) p99_us ([0-9.]+)", out)
            if p.returncode != 0 or not found:
                sys.exit("limit_bench: a C loop on several ports failed: %r" % out)
            medians.append(float(found.group(1)))
            p99s.append(float(found.group(2)))
        count = n * self.port_count
        return (1e6 * seconds / count, statistics.median(medians), max(p99s), 1e6 * cpu / count)

    def ports_run(self, script, first, n):
        args = [os.path.join(self.build, "src/send/vexal-send"), "--ports",
                "COM%d-COM%d" % (first, first + n - 1), "--until-delimiter", "--stats",
                "--script", script]
        count = n * self.port_count
        done, each, cpu = self.timed(args, count, stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit("limit_bench: vexal-send on %d ports failed (%d): %r"
                     % (n, done.returncode, done.stderr[-300:]))
        prefix = rb"all ports: " if n > 1 else rb""
        found = re.search(prefix + rb"round trip \(ms, \d+ replies\): min [0-9.]+  median "
                          rb"([0-9.]+)  p95 [0-9.]+  p99 ([0-9.]+)", done.stderr)
        return each, 1000 * float(found.group(1)), 1000 * float(found.group(2)), cpu


def summary(rows):
    """The median of each figure over the rounds, and the range of us each."""
    return {k: (statistics.median(r[0] for r in v), min(r[0] for r in v), max(r[0] for r in v),
                statistics.median(r[1] for r in v), statistics.median(r[2] for r in v),
                statistics.median(r[3] for r in v)) for k, v in rows.items()}


def print_table(title, names, figures):
    print(title)
    for name in names:
        each, low, high, median, p99, cpu = figures[name]
        print("  %-44s %8.1f us each [%.1f..%.1f]  median %7.1f  p99 %7.1f  cpu %6.1f us"
              % (name, each, low, high, median, p99, cpu))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "../../build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--port-count", type=int, default=1000)
    parser.add_argument("--ports", default="1,8,64")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    port_rows = [int(n) for n in args.ports.split(",")]

    home = tempfile.mkdtemp(prefix="vexal-limit-bench-")
    bench = Bench(build, home)
    bench.port_count = args.port_count
    try:
        local = os.path.join(home, "ttyL")
        bench.devsim(LOCAL_COM, local)
        served_rfc2217 = os.path.join(home, "ttyR")
        served_raw = os.path.join(home, "ttyT")
        bench.devsim(98, served_rfc2217)
        bench.devsim(99, served_raw)
        rfc2217_port, raw_port = free_port(), free_port()
        bench.ser2net(served_rfc2217, served_raw, rfc2217_port, raw_port)
        with open(bench.table, "a") as f:
            f.write("COM%d=rfc2217://127.0.0.1:%d\nCOM%d=tcp://127.0.0.1:%d\n"
                    % (RFC2217_COM, rfc2217_port, RAW_COM, raw_port))
        for i in range(max(port_rows)):
            bench.devsim(FIRST_PORT_COM + i, os.path.join(home, "ttyP%d" % i))
        script = os.path.join(home, "board.vxs")
        with open(script, "w") as f:
            f.write("repeat %d\n  send ID?\n  expect VEXAL DEVSIM 1.0\nend\n" % args.port_count)

        loops = {
            "local": [
                ("C loop (write, poll, read until CR)", lambda: bench.c_loop(local, args.count)),
                ("vexal-send --until-delimiter", lambda: bench.vexal_send(args.count, LOCAL_COM)),
                ("pyserial write, read_until CR", lambda: bench.pyserial(local, args.count)),
            ],
            "rfc2217": [
                ("C loop over a raw TCP line", lambda: bench.c_loop(
                    "127.0.0.1:%d" % raw_port, args.count)),
                ("vexal-send --until-delimiter, RFC 2217", lambda: bench.vexal_send(
                    args.count, RFC2217_COM)),
                ("vexal-send --until-delimiter, raw TCP", lambda: bench.vexal_send(
                    args.count, RAW_COM)),
                ("pyserial rfc2217:// write, read_until CR", lambda: bench.pyserial(
                    "rfc2217://127.0.0.1:%d" % rfc2217_port, args.count)),
            ],
            "ports": [("%d port%s at once" % (n, "" if n == 1 else "s"),
                       (lambda n=n: bench.ports_run(script, FIRST_PORT_COM, n)))
                      for n in port_rows],
            "c ports": [("C loops on %d port%s at once" % (n, "" if n == 1 else "s"),
                         (lambda n=n: bench.c_loops_at_once(n))) for n in port_rows],
        }
        rows = {name: [] for group in loops.values() for name, _ in group}
        ahead = {group: 0 for group in ("local", "rfc2217")}
        for round_ in range(args.rounds):
            for group, entries in loops.items():
                order = entries if round_ % 2 == 0 else list(reversed(entries))
                results = {}
                for name, run in order:
                    print("round %d: %s" % (round_ + 1, name), file=sys.stderr, flush=True)
                    results[name] = run()
                    rows[name].append(results[name])
                if group in ahead:
                    mine = [v for k, v in results.items() if k.startswith("vexal-send")][0]
                    theirs = [v for k, v in results.items() if k.startswith("pyserial")][0]
                    ahead[group] += mine[0] < theirs[0]
    finally:
        bench.stop()
        shutil.rmtree(home, ignore_errors=True)

    figures = summary(rows)
    print("\"ID?\" against devsim, COM_BPS 115200, DELIMITER CR; %d rounds of %d exchanges "
          "(ports: %d a port); median over the rounds [range of us each]"
          % (args.rounds, args.count, args.port_count))
    print_table("local pty:", [n for n, _ in loops["local"]], figures)
    print_table("ser2net on localhost, chardelay false:", [n for n, _ in loops["rfc2217"]],
                figures)
    print_table("several ports at once, a script of %d --until-delimiter exchanges each:"
                % args.port_count, [n for n, _ in loops["ports"]], figures)
    print_table("the C loop on the same ports at once, %d exchanges each (median: of the loops' "
                "medians; p99: the worst loop's):" % args.port_count,
                [n for n, _ in loops["c ports"]], figures)

    c_local = figures["C loop (write, poll, read until CR)"][0]
    mine = figures["vexal-send --until-delimiter"]
    print("goals:")
    print("  local: vexal-send %.1f us each, %+.1f %% of the C loop's (goal within 15 %%); "
          "ahead of pyserial in %d of %d rounds; p99 %.2fx its median (goal at most 3x)"
          % (mine[0], 100 * (mine[0] / c_local - 1), ahead["local"], args.rounds,
             mine[4] / mine[3]))
    c_remote = figures["C loop over a raw TCP line"][0]
    for name in ("vexal-send --until-delimiter, RFC 2217", "vexal-send --until-delimiter, raw TCP"):
        f = figures[name]
        print("  %s: %.1f us each, %+.1f %% of the C loop's over the raw port; p99 %.2fx its "
              "median" % (name[len("vexal-send --until-delimiter, "):], f[0],
                          100 * (f[0] / c_remote - 1), f[4] / f[3]))
    print("  RFC 2217: ahead of pyserial rfc2217:// in %d of %d rounds"
          % (ahead["rfc2217"], args.rounds))
    one = figures[loops["ports"][0][0]]
    c_one = figures[loops["c ports"][0][0]]
    for (name, _), (c_name, _) in zip(loops["ports"][1:], loops["c ports"][1:]):
        f = figures[name]
        c = figures[c_name]
        print("  %s: median %.2fx one port's (goal at most 1.5x; the C loop on as many ports "
              "%.2fx its own), CPU %.1f us an exchange against %.1f"
              % (name, f[3] / one[3], c[3] / c_one[3], f[5], one[5]))


if __name__ == "__main__":
    main()
