#!/usr/bin/env python3
"""A port added (devsim started) to its entry in Vexal's port list, measured from outside.

Vexal runs on a virtual display (Xvfb) with private XDG_CONFIG_HOME, XDG_RUNTIME_DIR and HOME,
connected to devsim as COM20, terminal screen closed. Each round starts a second devsim that
enters itself in the port table as COM21; the main window's tick that sees the new port shows
its notice "COM port list has been updated.", a window of its own, whose CreateNotify on the
root window (xev -root -event substructure) marks the moment the port is in the list. The figure is
the time from devsim's READY line (its link and table line are in place) to that MapNotify, and
from the start of devsim. The round's devsim is stopped again and its removal waited for the
same way. Each round starts at a random point of the tick. A figure, never an assertion.

  bench/idle/measure_port_added.py [--vexal PATH] [--devsim PATH] [--rounds N] [--label TEXT]

Needs Xvfb and xev (Debian xvfb, x11-utils).
"""
import argparse
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

INI_LINES = [
    ".VER=Vexal  (Ver. 1.00)", ".BEGIN", "AUTO_CLR=OFF", "BK_COLOR=NAVY", "CHK_CMD=id",
    "COM_BITS=8", "COM_BPS=115200", "COM_BUF=6K", "COM_PARITY=None", "COM_PORT=COM20",
    "COM_STOP=1", "DELIMITER=CR", "ENBL_NULL=OFF", "FUNC_KEY=ON", "INPUT_MAX=N", "LINE_NUM=OFF",
    "MAIN_POS=TL", "MARK_COLOR=WHITE", "MEM0=ID?", "MEM1=function-2", "MEM2=function-3",
    "MEM3=function-4", "MEM4=function-5", "MEM5=function-6", "MEM6=function-7",
    "MEM7=function-8", "MEM8=function-9", "MEM9=function-10", "PORT_SPEED=HIGH",
    "R_TIMEOUT=ON", "START_DISP=OFF", ".END",
]


def start_devsim(devsim, link, table, com):
    process = subprocess.Popen(
        [devsim, "--quiet", "--link", link, "--table", table, "--com", str(com)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    if not line.startswith("READY"):
        raise SystemExit("devsim did not start: " + line)
    return process, time.monotonic()


def wait_for_window(xev, timeout):
    """The time a top-level window is next created, or None."""
    end = time.monotonic() + timeout
    while True:
        left = end - time.monotonic()
        if left <= 0 or not select.select([xev.stdout], [], [], left)[0]:
            return None
        line = xev.stdout.readline()
        if line.startswith("CreateNotify"):
            return time.monotonic()


def drain(xev, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if select.select([xev.stdout], [], [], end - time.monotonic())[0]:
            xev.stdout.readline()


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", default=os.path.join(root, "build/src/app/vexal"))
    parser.add_argument("--devsim", default=os.path.join(root, "build/tools/devsim/devsim"))
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--label", default="")
    args = parser.parse_args()
    if shutil.which("Xvfb") is None or shutil.which("xev") is None:
        raise SystemExit("needs Xvfb and xev: apt-get install -y xvfb x11-utils")

    home = tempfile.mkdtemp(prefix="vexal-port-added-")
    os.chmod(home, 0o700)
    processes = []
    try:
        for sub in ("config", "run", "home"):
            os.mkdir(os.path.join(home, sub), 0o700)
        folder = os.path.join(home, "config/Vornik/Vexal")
        os.makedirs(folder)
        with open(os.path.join(folder, "Vexal.ini"), "wb") as ini:
            ini.write(b"\xef\xbb\xbf" + "".join(l + "\r\n" for l in INI_LINES).encode())
        table = os.path.join(folder, "ports.conf")
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp"],
                                pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(write_fd)
        display = ":" + os.read(read_fd, 16).decode().strip()
        os.close(read_fd)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), HOME=os.path.join(home, "home"))
        device, _ = start_devsim(args.devsim, os.path.join(home, "ttyV20"), table, 20)
        processes.append(device)
        vexal = subprocess.Popen([args.vexal], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        processes.append(vexal)
        time.sleep(6)  # the splash, the first scan, the connect notice
        xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
        processes.append(xev)
        drain(xev, 2.5)
        from_ready, from_start = [], []
        for _ in range(args.rounds):
            # At a random point of the 100 ms tick, not at a fixed distance from the last notice.
            time.sleep(random.uniform(0, 0.1))
            started = time.monotonic()
            added, ready = start_devsim(args.devsim, os.path.join(home, "ttyV21"), table, 21)
            shown = wait_for_window(xev, 5)
            if shown is None:
                raise SystemExit("no notice of the new port")
            from_ready.append((shown - ready) * 1000)
            from_start.append((shown - started) * 1000)
            drain(xev, 2.5)
            added.terminate()
            added.wait()
            if wait_for_window(xev, 5) is None:
                raise SystemExit("no notice of the removed port")
            drain(xev, 2.5)

        def figure(values):
            return "median %.1f ms [%.1f..%.1f]" % (statistics.median(values), min(values),
                                                    max(values))
        print("%sport added to the port list (%d rounds): from devsim ready %s; from devsim "
              "started %s" % (args.label + " " if args.label else "", args.rounds,
                              figure(from_ready), figure(from_start)))
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
