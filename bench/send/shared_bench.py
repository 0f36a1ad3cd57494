#!/usr/bin/python3
"""What sharing the port through the running Vexal costs, in one run against devsim:

- the round trip of "ID?" from vexal-send through Vexal's exchange service, beside vexal-send on
  the port of its own (each the median of --count exchanges, the program started once, with and
  without --until-delimiter); the difference is what the service adds to the waits of the
  exchange itself;
- an idle Vexal with the service open beside one whose service could not open (a plain file
  where its socket would go): CPU time and wake-ups (voluntary context switches) of all its
  threads over --idle seconds.

    bench/send/shared_bench.py [--build build] [--count 200] [--idle 20]

Needs a build (./test.sh). Private configuration home and runtime folder; Vexal runs on the
offscreen platform. A benchmark, never part of CTest.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

COM = 20


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def thread_counts(pid):
    """CPU seconds and voluntary context switches summed over the process's threads."""
    cpu = 0.0
    switches = 0
    tick = os.sysconf("SC_CLK_TCK")
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu += (int(fields[11]) + int(fields[12])) / tick
        with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
            switches += int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", f.read()).group(1))
    return cpu, switches


def per_exchange_ms(send, env, count, extra):
    """Median wall time of one exchange: count runs of one command each would measure the start
    of the program; instead one run with --repeat, timed per reply line as it arrives."""
    args = [send, "--repeat", str(count)] + extra + ["ID?"]
    proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    stamps = []
    for _ in range(count):
        if not proc.stdout.readline():
            break
        stamps.append(time.monotonic())
    proc.wait()
    if proc.returncode != 0 or len(stamps) != count:
        sys.exit("shared_bench: vexal-send failed: %s" % proc.stderr.read().decode(errors="replace"))
    gaps = [(b - a) * 1000 for a, b in zip(stamps, stamps[1:])]
    return statistics.median(gaps)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--idle", type=float, default=20)
    opts = parser.parse_args()
    vexal = os.path.join(opts.build, "src/app/vexal")
    send = os.path.join(opts.build, "src/send/vexal-send")
    devsim = os.path.join(opts.build, "tools/devsim/devsim")

    with tempfile.TemporaryDirectory(prefix="vexal-shared-bench-") as home:
        folder = os.path.join(home, "config/Vornik/Vexal")
        runtime = os.path.join(home, "run")
        os.makedirs(folder)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        subprocess.run([devsim, "--write-settings", os.path.join(folder, "Vexal.ini"),
                        "COM_PORT=COM%d" % COM, "COM_BPS=115200", "START_DISP=ON"], check=True)
        device = subprocess.Popen([devsim, "--quiet", "--link", os.path.join(home, "ttyV0"),
                                   "--table", os.path.join(folder, "ports.conf"), "--com", str(COM)],
                                  stdout=subprocess.PIPE)
        slave = device.stdout.readline().decode().split()[2]
        socket_path = os.path.join(runtime, "Vexal.exchange.sock")

        def start_vexal():
            proc = subprocess.Popen([vexal], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            # The start-up is over once the port is held (then its notice shows for 2 s).
            def holds_port():
                fds = "/proc/%d/fd" % proc.pid
                try:
                    return any(os.readlink(os.path.join(fds, fd)) == slave for fd in os.listdir(fds))
                except OSError:
                    return False
            if not wait_for(holds_port, 30):
                sys.exit("shared_bench: Vexal did not take the port")
            time.sleep(3)
            return proc

        def stop_vexal(proc):
            proc.terminate()
            proc.wait()

        def idle(proc):
            cpu0, sw0 = thread_counts(proc.pid)
            time.sleep(opts.idle)
            cpu1, sw1 = thread_counts(proc.pid)
            return (cpu1 - cpu0) * 1000 / opts.idle, (sw1 - sw0) / opts.idle

        try:
            rows = []
            for extra, name in (([], "default read"), (["--until-delimiter"], "--until-delimiter")):
                direct = per_exchange_ms(send, env, opts.count, extra)
                rows.append((name, direct))
            vx = start_vexal()
            shared_rows = [per_exchange_ms(send, env, opts.count, extra)
                           for extra in ([], ["--until-delimiter"])]
            idle_on = idle(vx)
            stop_vexal(vx)
            # The same program without the service: its socket's name is taken by a plain file.
            if os.path.exists(socket_path):
                os.unlink(socket_path)
            open(socket_path, "w").close()
            vx = start_vexal()
            idle_off = idle(vx)
            stop_vexal(vx)
        finally:
            device.terminate()
            device.wait()

        print("round trip of ID? (median of %d, ms)   own port   through Vexal   added" % opts.count)
        for (name, direct), shared in zip(rows, shared_rows):
            print("  %-36s %8.2f   %13.2f   %5.2f" % (name, direct, shared, shared - direct))
        print("idle Vexal over %.0f s               CPU ms/s   wake-ups/s" % opts.idle)
        print("  %-36s %8.3f   %10.2f" % ("service open", idle_on[0], idle_on[1]))
        print("  %-36s %8.3f   %10.2f" % ("service not open", idle_off[0], idle_off[1]))


if __name__ == "__main__":
    main()
