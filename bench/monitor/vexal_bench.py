#!/usr/bin/env python3
"""vexal-monitor attached to a running Vexal, measured from outside both processes.

  bench/monitor/vexal_bench.py [--count N] [--idle SECONDS] [--poll-count N]

On a virtual display (Xvfb) with devsim as COM20 and a configuration home of its own:
- typed -> monitor: ID? typed into Vexal's terminal screen (xdotool) COUNT times; the time from
  the line appearing in Vexal's --exchange-log to the line appearing in the monitor's --log
  (both files watched by this script), median and range;
- Vexal idle (main thread wake-ups a second and CPU) with the monitor attached and without;
- the monitor's poll of MEAS? every 10 ms through the running Vexal with its terminal screen
  open (monitor_bench poll-vexal: the poll's own start times).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VEXAL = os.path.join(ROOT, "build/src/app/vexal")
MONITOR = os.path.join(ROOT, "build/src/monitor/vexal-monitor")
DEVSIM = os.path.join(ROOT, "build/tools/devsim/devsim")
BENCH = os.path.join(ROOT, "build-bench/bench/monitor/monitor_bench")


def wait_for(predicate, seconds=30.0, step=0.01):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except OSError:
        return 0


def main_thread(pid):
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        wakes = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        cpu_ns = int(f.read().split()[0])
    return wakes, cpu_ns


def idle(pid, seconds):
    w0, c0 = main_thread(pid)
    time.sleep(seconds)
    w1, c1 = main_thread(pid)
    return (w1 - w0) / seconds, (c1 - c0) / 1e6 / seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--idle", type=float, default=20)
    parser.add_argument("--poll-count", type=int, default=1000)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"{tool} not installed", file=sys.stderr)
            return 77
    home = tempfile.mkdtemp(prefix="vexal-monitor-bench-")
    procs = []
    try:
        cfg = os.path.join(home, "cfg")
        folder = os.path.join(cfg, "Vornik/Vexal")
        run = os.path.join(home, "run")
        os.makedirs(folder)
        os.makedirs(run, mode=0o700)
        env = dict(os.environ, XDG_CONFIG_HOME=cfg, XDG_RUNTIME_DIR=run)
        env.pop("QT_QPA_PLATFORM", None)
        display = ":%d" % (200 + os.getpid() % 500)
        procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        env["DISPLAY"] = display
        time.sleep(1)
        subprocess.run([DEVSIM, "--write-settings", os.path.join(folder, "Vexal.ini"), "COM_PORT=COM20",
                        "COM_BPS=115200", "START_DISP=ON", "AUTO_CLR=ON"], check=True)
        ready = os.path.join(home, "ready")
        procs.append(subprocess.Popen([DEVSIM, "--link", os.path.join(home, "ttyV"), "--table",
                                       os.path.join(folder, "ports.conf"), "--com", "20", "--quiet"],
                                      stdout=open(ready, "w")))
        wait_for(lambda: "READY" in open(ready).read())
        vexal_log = os.path.join(home, "vexal.jsonl")
        vexal = subprocess.Popen([VEXAL, "--exchange-log", vexal_log], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(vexal)
        socket = os.path.join(run, "Vexal.exchange.sock")
        if not wait_for(lambda: os.path.exists(socket)):
            print("Vexal did not serve", file=sys.stderr)
            return 1
        time.sleep(3)  # the splash and the terminal screen
        without = idle(vexal.pid, args.idle)

        monitor_log = os.path.join(home, "monitor.jsonl")
        monitor = subprocess.Popen([MONITOR, "--vexal", "--log", monitor_log], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(monitor)
        time.sleep(3)
        attached = idle(vexal.pid, args.idle)
        monitor_idle = idle(monitor.pid, args.idle)

        # The terminal screen: Vexal's window that is not the main one, focused for the keys.
        windows = subprocess.run(["xdotool", "search", "--pid", str(vexal.pid), "--onlyvisible", "--name", "."],
                                 env=env, capture_output=True, text=True).stdout.split()
        target = None
        for w in windows:
            name = subprocess.run(["xdotool", "getwindowname", w], env=env, capture_output=True,
                                  text=True).stdout
            if "Terminal" in name or "COM20" in name:
                target = w
        if target is None and windows:
            target = windows[-1]
        latencies = []
        for k in range(args.count):
            before_v, before_m = lines(vexal_log), lines(monitor_log)
            subprocess.run(["xdotool", "windowfocus", "--sync", target, "type", "--delay", "0", "ID?"], env=env)
            subprocess.run(["xdotool", "key", "--window", target, "Return"], env=env)
            t_v = t_m = None
            end = time.monotonic() + 10
            while (t_v is None or t_m is None) and time.monotonic() < end:
                now = time.monotonic()
                if t_v is None and lines(vexal_log) > before_v:
                    t_v = now
                if t_m is None and lines(monitor_log) > before_m:
                    t_m = now
                time.sleep(0.0001)
            if t_v is not None and t_m is not None:
                latencies.append((t_m - t_v) * 1000)
            time.sleep(0.15)
        if latencies:
            print("typed ID? -> monitor (after Vexal's exchange log line): median %.2f ms [%.2f..%.2f], %d of %d"
                  % (statistics.median(latencies), min(latencies), max(latencies), len(latencies), args.count))
        else:
            print("typed ID? -> monitor: no typed exchange reached the logs (keys not delivered)")
        print("Vexal idle without a subscriber: %.2f main-thread wake-ups/s, %.3f ms CPU/s" % without)
        print("Vexal idle with the monitor attached: %.2f main-thread wake-ups/s, %.3f ms CPU/s" % attached)
        print("monitor idle, attached: %.2f main-thread wake-ups/s, %.3f ms CPU/s" % monitor_idle)
        monitor.terminate()
        monitor.wait()
        if os.path.exists(BENCH):
            out = subprocess.run([BENCH, "poll-vexal", "COM20", "10", str(args.poll_count)], env=env,
                                 capture_output=True, text=True)
            print(out.stdout.strip())
            if out.stderr.strip():
                print(out.stderr.strip())
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
