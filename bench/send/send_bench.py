#!/usr/bin/python3
"""Exchanges per second of "ID?" against devsim at 115200: vexal-send reading the commands from
standard input, vexal-send --repeat with the terminal screen's waits and with --until-delimiter,
beside the plain pyserial loops a script writer would otherwise use and tio's one request and
reply (tio -r), in one run. Round-trip median and p99: vexal-send's --stats (the write to the
reply's last byte); for the loops and tio, the whole exchange.

    bench/send/send_bench.py [--build build] [--count 1000]

Needs a build (./test.sh), Debian's python3-serial and, for its row, tio; runs in a private
configuration home, so the real settings and port table stay untouched. A benchmark, never part
of CTest.
"""
import argparse
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import serial
except ImportError:
    sys.exit("send_bench: needs pyserial (sudo apt-get install -y python3-serial; run with /usr/bin/python3)")

COM = 20
ID_LINE = b"VEXAL DEVSIM 1.0"

# The default settings file with the bench's port and rate (BOM, CR LF, sorted block).
DEFAULTS = [
    "AUTO_CLR=OFF", "BK_COLOR=NAVY", "CHK_CMD=id", "COM_BITS=8", "COM_BPS=115200", "COM_BUF=1K",
    "COM_PARITY=None", "COM_PORT=COM%d" % COM, "COM_STOP=1", "DELIMITER=CR", "ENBL_NULL=OFF",
    "FUNC_KEY=ON", "INPUT_MAX=N", "LINE_NUM=OFF", "MAIN_POS=TL", "MARK_COLOR=WHITE",
] + ["MEM%d=function-%d" % (k, k + 1) for k in range(10)] + [
    "PORT_SPEED=HIGH", "R_TIMEOUT=ON", "START_DISP=ON",
]


def write_settings(path):
    lines = [".VER=Vexal  (Ver. 1.00)", ".BEGIN"] + DEFAULTS + [".END"]
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(l + "\r\n" for l in lines).encode())


def start_devsim(build, link, table):
    proc = subprocess.Popen(
        [os.path.join(build, "tools/devsim/devsim"), "--link", link, "--table", table,
         "--com", str(COM), "--quiet"], stdout=subprocess.PIPE)
    ready = proc.stdout.readline()
    if not ready.startswith(b"READY "):
        sys.exit("send_bench: devsim did not start: %r" % ready)
    return proc


def bench_vexal_send(build, home, count):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "cfg"))
    commands = b"ID?\n" * count
    start = time.perf_counter()
    done = subprocess.run([os.path.join(build, "src/send/vexal-send")], input=commands,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    replies = done.stdout.split(b"\n")[:-1]
    if done.returncode != 0 or replies != [ID_LINE] * count:
        sys.exit("send_bench: vexal-send failed (%d): %r" % (done.returncode, done.stderr[:200]))
    return seconds


def nearest_rank(sorted_values, p):
    return sorted_values[max(1, math.ceil(p / 100.0 * len(sorted_values))) - 1]


def bench_vexal_send_repeat(build, home, count, until):
    """vexal-send --repeat COUNT --stats ID?: seconds, and the median and p99 round trip in ms
    from its statistics."""
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "cfg"))
    args = [os.path.join(build, "src/send/vexal-send"), "--repeat", str(count), "--stats"]
    if until:
        args.append("--until-delimiter")
    start = time.perf_counter()
    done = subprocess.run(args + ["ID?"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    replies = done.stdout.split(b"\n")[:-1]
    if done.returncode != 0 or replies != [ID_LINE] * count:
        sys.exit("send_bench: vexal-send failed (%d): %r" % (done.returncode, done.stderr[:200]))
    found = re.search(rb"median ([0-9.]+) .* p99 ([0-9.]+)", done.stderr)
    if not found:
        sys.exit("send_bench: no statistics from vexal-send: %r" % done.stderr[:300])
    return seconds, float(found.group(1)), float(found.group(2))


def bench_tio(link, count):
    """One tio process per exchange (tio -r sends standard input, waits for the reply line and
    ends): seconds, median and p99 in ms. None when tio is not installed."""
    if shutil.which("tio") is None:
        return None
    times = []
    start = time.perf_counter()
    for _ in range(count):
        begun = time.perf_counter()
        done = subprocess.run(["tio", "--mute", "-b", "115200", "-r", "--response-timeout", "1000",
                               link], input=b"ID?\r", stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - begun)
        if not done.stdout.startswith(ID_LINE):
            sys.exit("send_bench: tio got %r" % done.stdout[:100])
    seconds = time.perf_counter() - start
    times.sort()
    return seconds, 1000.0 * nearest_rank(times, 50), 1000.0 * nearest_rank(times, 99)


def read_to_gap(port, gap, total):
    """One read of up to 8191 bytes that ends when no byte follows within gap seconds, as the
    port's time-outs end Vexal's read (pyserial's inter_byte_timeout does nothing on POSIX)."""
    fd = port.fileno()
    data = b""
    ready, _, _ = select.select([fd], [], [], total)
    while ready and len(data) < 8191:
        data += os.read(fd, 8191 - len(data))
        ready, _, _ = select.select([fd], [], [], gap)
    return data


def bench_pyserial(link, count, vexal_read):
    # vexal_read: the read ends on the 12 ms gap of 115200 (interval time-out 10 x 1.2);
    # otherwise pyserial's read_until the CR, what a script writer would write.
    port = serial.Serial(link, 115200, timeout=1.0, exclusive=True)
    times = []
    start = time.perf_counter()
    for _ in range(count):
        begun = time.perf_counter()
        port.reset_input_buffer()
        port.write(b"ID?\r")
        reply = read_to_gap(port, 0.012, 1.0) if vexal_read else port.read_until(b"\r")
        times.append(time.perf_counter() - begun)
        if reply != ID_LINE + b"\r":
            sys.exit("send_bench: pyserial got %r" % reply)
    seconds = time.perf_counter() - start
    port.close()
    times.sort()
    return seconds, 1000.0 * nearest_rank(times, 50), 1000.0 * nearest_rank(times, 99)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "../../build"))
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    home = tempfile.mkdtemp(prefix="vexal-send-bench-")
    folder = os.path.join(home, "cfg/Vornik/Vexal")
    os.makedirs(folder)
    write_settings(os.path.join(folder, "Vexal.ini"))
    link = os.path.join(home, "ttyV")
    devsim = start_devsim(build, link, os.path.join(folder, "ports.conf"))
    tio_count = min(args.count, 200)
    try:
        runs = [
            ("vexal-send, commands on standard input",
             (bench_vexal_send(build, home, args.count), None, None), args.count),
            ("vexal-send --repeat (the terminal screen's waits)",
             bench_vexal_send_repeat(build, home, args.count, False), args.count),
            ("vexal-send --repeat --until-delimiter",
             bench_vexal_send_repeat(build, home, args.count, True), args.count),
            ("pyserial loop: write, read_until CR", bench_pyserial(link, args.count, False),
             args.count),
            ("pyserial loop: write, one read ending on the 12 ms gap",
             bench_pyserial(link, args.count, True), args.count),
            ("tio -r, one process per exchange", bench_tio(link, tio_count), tio_count),
        ]
    finally:
        devsim.send_signal(signal.SIGTERM)
        devsim.wait()
        shutil.rmtree(home, ignore_errors=True)

    print("%d exchanges of \"ID?\" against devsim, COM_BPS 115200, COM_BUF 1K, DELIMITER CR "
          "(tio: %d)" % (args.count, tio_count))
    for name, result, count in runs:
        if result is None:
            print("  %-56s (not installed)" % name)
            continue
        seconds, median, p99 = result
        figures = "".join("  %s %6s" % (label, "%.2f" % v if v is not None else "-")
                          for label, v in (("median", median), ("p99", p99)))
        print("  %-56s %8.1f exchanges/s  %7.3f ms each%s ms" % (
            name, count / seconds, 1000.0 * seconds / count, figures))


if __name__ == "__main__":
    main()
