#!/usr/bin/python3
"""First window and memory of Vexal beside the peer terminals CuteCom and GtkTerm, each started
on a virtual display (Xvfb) of its own with private XDG_CONFIG_HOME, XDG_RUNTIME_DIR and HOME,
its port closed (Vexal: COM_PORT=NONE, the defaults of a first start; GtkTerm: a port that is not
there; CuteCom: none opened). Figures, never assertions:

  first window  from the program's start to its first window on the screen (the first visible
                window of its process id, polled with xdotool every 5 ms)
  memory        its proportional set size (Pss, /proc/PID/smaps_rollup) and resident set size
                (Rss), --settle seconds after the first window

    bench/startup/measure_startup.py [--vexal build/src/app/vexal] [--rounds 5] [--settle 3]
                                     [PROGRAM...]   (vexal, cutecom, gtkterm; default all three)

Prints one line a program: the median and the range of each figure.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb(folder):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen",
                             "0", "1280x1024x24"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        sys.exit("measure_startup: Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def command_of(program, vexal, folder):
    if program == "vexal":
        return [vexal]
    if program == "cutecom":
        return ["cutecom"]
    if program == "gtkterm":
        return ["gtkterm", "--port", os.path.join(folder, "absent-tty")]
    sys.exit("measure_startup: unknown program %s" % program)


def first_window(display, pid, deadline):
    env = dict(os.environ, DISPLAY=display)
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if found.stdout.strip():
            return time.monotonic()
        time.sleep(0.005)
    return None


def memory_kib(pid):
    figures = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] in ("Rss:", "Pss:"):
                figures[parts[0][:-1]] = int(parts[1])
    return figures["Pss"], figures["Rss"]


def one_round(program, vexal, settle):
    folder = tempfile.mkdtemp(prefix="vexal-startup-")
    os.chmod(folder, 0o700)
    for sub in ("config", "run", "home"):
        os.mkdir(os.path.join(folder, sub), 0o700)
    xvfb, display = start_xvfb(folder)
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_RUNTIME_DIR=os.path.join(folder, "run"), HOME=os.path.join(folder, "home"),
               NO_AT_BRIDGE="1")
    env.pop("QT_QPA_PLATFORM", None)
    child = None
    try:
        start = time.monotonic()
        child = subprocess.Popen(command_of(program, vexal, folder), env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown = first_window(display, child.pid, start + 30)
        if shown is None:
            sys.exit("measure_startup: %s showed no window within 30 s" % program)
        time.sleep(settle)
        pss, rss = memory_kib(child.pid)
        return (shown - start) * 1000.0, pss / 1024.0, rss / 1024.0
    finally:
        if child is not None:
            child.terminate()
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


def summary(values, unit):
    return "%.1f %s [%.1f..%.1f]" % (statistics.median(values), unit, min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vexal", default="build/src/app/vexal")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("programs", nargs="*", default=["vexal", "cutecom", "gtkterm"])
    args = parser.parse_args()
    vexal = os.path.abspath(args.vexal)
    for tool in ["Xvfb", "xdotool"] + [p for p in args.programs if p != "vexal"]:
        if shutil.which(tool) is None:
            sys.exit("measure_startup: %s not found (sudo apt-get install -y xvfb xdotool "
                     "cutecom gtkterm)" % tool)
    if "vexal" in args.programs and not os.access(vexal, os.X_OK):
        sys.exit("measure_startup: no %s (./test.sh builds it)" % vexal)
    for program in args.programs:
        rounds = [one_round(program, vexal, args.settle) for _ in range(args.rounds)]
        print("%s: first window %s; Pss %s; Rss %s" % (
            program, summary([r[0] for r in rounds], "ms"), summary([r[1] for r in rounds], "MiB"),
            summary([r[2] for r in rounds], "MiB")))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
