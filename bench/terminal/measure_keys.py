#!/usr/bin/python3
"""Keys of the terminal screen timed from outside Vexal, as a user meets them: Vexal runs on a
virtual display (Xvfb) of its own with private XDG_CONFIG_HOME, XDG_RUNTIME_DIR and HOME, the
terminal screen open and focused, devsim as COM20 at 115200, line numbers on (LINE_NUM=ON: every
log line differs from its neighbours, as varied replies do, so a repaint cannot be skipped
because the view looks the same after it). Each key goes in through XTEST and its answer is the
X server's DAMAGE report of the log area (bench/terminal/xkeytime.c, built here with cc). Figures, never assertions:

  enter   Return with "ID?" on the command line, from the key to the reply drawn in the log area
          (the last damage of the repaint), less the waits the exchange rules impose at 115200
          (the 12 ms read interval after the reply and the worker's 50 ms pause: 62 ms); the log
          view full and following the end of the log, as after the first ten exchanges
  scroll  Up and Down in turn on a log of 3900 lines or more (filled with "BYTES 6000"
          exchanges), from the key to its repaint drawn

For each: the latency, the CPU of Vexal's main thread and of all its threads and of the X server
from the key until the repaint is over, and the bytes Vexal wrote meanwhile (the X socket's
requests among them): median and range over the presses.

    bench/terminal/measure_keys.py [--vexal PATH[=LABEL]]... [--devsim build/tools/devsim/devsim]
                                   [--count 60] [--rounds 1] [--shot FILE.png] [--anchor]
                                   [enter] [scroll]

--anchor measures, in each round beside Vexal, the Enter figure of bench/terminal/enter_anchor.c:
an Xlib window without a toolkit that runs the same exchange with the same rules (a thread for
the exchange: purge, write, read until the 12 ms interval, the 50 ms pause; an eventfd to the
main thread, which draws one line of text and flushes). It is the floor of the X path, the
wakes and the device on this machine, against which Vexal's own part shows.

Several --vexal builds are measured in turn within each round, each round starting with another
(for a build before a change beside the one after it). Needs xvfb, xdotool, imagemagick (the
screenshot), gcc and libx11-dev, libxtst-dev, libxdamage-dev (xkeytime.c).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RULE_WAITS_MS = 62  # 115200, PORT_SPEED HIGH: read interval 12 ms, the worker's pause 50 ms
LOG_AREA = "22,35,600,578"  # the 32 log lines in the terminal screen's client coordinates


def vexal_ini(path):
    lines = [".VER=Vexal  (Ver. 1.00)", ".BEGIN", "AUTO_CLR=OFF", "BK_COLOR=NAVY", "CHK_CMD=id",
             "COM_BITS=8", "COM_BPS=115200", "COM_BUF=6K", "COM_PARITY=None", "COM_PORT=COM20",
             "COM_STOP=1", "DELIMITER=CR", "ENBL_NULL=OFF", "FUNC_KEY=ON", "INPUT_MAX=N",
             "LINE_NUM=ON", "MAIN_POS=TL", "MARK_COLOR=WHITE"]
    lines += ["MEM%d=function-%d" % (k, k + 1) for k in range(10)]
    lines += ["PORT_SPEED=HIGH", "R_TIMEOUT=ON", "START_DISP=ON", ".END"]
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode())


class Session:
    """Xvfb, devsim and Vexal with the terminal screen focused."""

    area = LOG_AREA  # where the damage of an answer counts

    def __init__(self, vexal, devsim, xkeytime):
        self.xkeytime = xkeytime
        self.children = []
        self.folder = tempfile.mkdtemp(prefix="vexal-keys-")
        os.chmod(self.folder, 0o700)
        for sub in ("config", "run", "home"):
            os.mkdir(os.path.join(self.folder, sub), 0o700)
        settings = os.path.join(self.folder, "config", "Vornik", "Vexal")
        os.makedirs(settings, 0o700)
        vexal_ini(os.path.join(settings, "Vexal.ini"))
        self.xvfb, self.display = self.start_xvfb()
        self.env = dict(os.environ, DISPLAY=self.display,
                        XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.folder, "run"),
                        HOME=os.path.join(self.folder, "home"), NO_AT_BRIDGE="1")
        self.env.pop("QT_QPA_PLATFORM", None)
        ready = os.path.join(self.folder, "devsim.ready")
        with open(ready, "w") as out:
            self.children.append(subprocess.Popen(
                [devsim, "--quiet", "--link", os.path.join(self.folder, "ttyV20"), "--table",
                 os.path.join(settings, "ports.conf"), "--com", "20"], stdout=out,
                stderr=subprocess.DEVNULL))
        self.wait_for(lambda: open(ready).read().startswith("READY"), "devsim")
        self.vexal = subprocess.Popen([vexal], env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        self.children.append(self.vexal)
        self.window = None
        self.wait_for(self.find_terminal, "the terminal screen")
        # The splash and the first notices have gone; the terminal screen takes the keys.
        time.sleep(3)
        self.xdotool("windowfocus", "--sync", self.window)
        time.sleep(0.5)

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                 "-screen", "0", "1280x1024x24"], pass_fds=(write_end,),
                                stderr=subprocess.DEVNULL)
        self.children.append(xvfb)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            sys.exit("measure_keys: Xvfb did not start")
        return xvfb, ":" + number.decode().strip()

    @staticmethod
    def wait_for(condition, what, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                if condition():
                    return
            except OSError:
                pass
            time.sleep(0.05)
        sys.exit("measure_keys: %s did not come up" % what)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout.strip()

    def find_terminal(self):
        found = self.xdotool("search", "--onlyvisible", "--name", "Terminal Scree")
        self.window = found.split()[0] if found else None
        return self.window is not None

    def caption(self):
        return self.xdotool("getwindowname", self.window)

    def log_lines(self):
        match = re.search(r"\[ \d+-(\d+)\s+\]", self.caption())
        return int(match.group(1)) if match else 0

    def command_line(self, text):
        self.xdotool("key", "ctrl+z")
        self.xdotool("type", "--delay", "20", text)
        time.sleep(0.3)

    def presses(self, keys, count, gap_ms=150):
        out = subprocess.run([self.xkeytime, "--window", self.window, "--key", keys, "--area",
                              self.area, "--count", str(count), "--gap", str(gap_ms), "--pid",
                              str(self.vexal.pid), "--xpid", str(self.xvfb.pid)], env=self.env,
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        rows = []
        for line in out.splitlines():
            m = re.match(r"press \d+: first (\d+) us, drawn (\d+) us, main (\d+) us, all (\d+) "
                         r"us, xserver (\d+) us, written (\d+) bytes", line)
            if m:
                rows.append([int(v) for v in m.groups()])
        if len(rows) < count:
            sys.exit("measure_keys: %d of %d presses drew nothing" % (count - len(rows), count))
        return rows

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env)

    def close(self):
        for child in reversed(self.children):
            child.terminate()
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class AnchorSession(Session):
    """Xvfb, devsim and enter_anchor, its window focused."""

    area = "0,0,640,600"  # the whole window

    def __init__(self, anchor, devsim, xkeytime):
        self.xkeytime = xkeytime
        self.children = []
        self.folder = tempfile.mkdtemp(prefix="vexal-anchor-")
        os.chmod(self.folder, 0o700)
        self.xvfb, self.display = self.start_xvfb()
        self.env = dict(os.environ, DISPLAY=self.display)
        ready = os.path.join(self.folder, "devsim.ready")
        link = os.path.join(self.folder, "ttyA")
        with open(ready, "w") as out:
            self.children.append(subprocess.Popen([devsim, "--quiet", "--link", link],
                                                  stdout=out, stderr=subprocess.DEVNULL))
        self.wait_for(lambda: open(ready).read().startswith("READY"), "devsim")
        self.vexal = subprocess.Popen([anchor, link], env=self.env)
        self.children.append(self.vexal)
        self.window = None
        self.wait_for(self.find_anchor, "the anchor's window")
        self.xdotool("windowfocus", "--sync", self.window)
        time.sleep(0.5)

    def find_anchor(self):
        found = self.xdotool("search", "--onlyvisible", "--name", "Enter anchor")
        self.window = found.split()[0] if found else None
        return self.window is not None


def anchor_round(anchor, devsim, xkeytime, count):
    session = AnchorSession(anchor, devsim, xkeytime)
    try:
        session.presses("Return", 5)
        return session.presses("Return", count)
    finally:
        session.close()


def summary(values, scale=1.0, digits=2):
    values = [v * scale for v in values]
    form = "%%.%df" % digits
    return (form + " [" + form + ".." + form + "]") % (statistics.median(values), min(values),
                                                        max(values))


def report(name, rows, less_ms=0.0):
    columns = list(zip(*rows))
    drawn = [v / 1000.0 - less_ms for v in columns[1]]
    print("%s: drawn %s ms; main thread CPU %s us; all threads %s us; X server %s us; "
          "written %s bytes (%d presses)" % (
              name, summary(drawn), summary(columns[2], digits=0), summary(columns[3], digits=0),
              summary(columns[4], digits=0), summary(columns[5], digits=0), len(rows)))
    sys.stdout.flush()


def one_round(vexal, devsim, xkeytime, figures, count, shot):
    """The presses of each figure in one session: {figure: rows}."""
    rows = {}
    session = Session(vexal, devsim, xkeytime)
    try:
        if "enter" in figures:
            session.command_line("ID?")
            # Eleven exchanges fill the view; from then on it follows the end of the log.
            session.presses("Return", 11, gap_ms=100)
            rows["enter"] = session.presses("Return", count)
        if "scroll" in figures:
            session.command_line("BYTES 6000")
            while session.log_lines() < 3900 - 127:
                session.xdotool("key", "Return")
                time.sleep(0.1)
            while session.log_lines() < 3900:
                session.command_line("ID?")
                session.xdotool("key", "Return")
                time.sleep(0.1)
            rows["scroll"] = session.presses("Up,Down", count, gap_ms=100)
        if shot:
            session.shot(shot)
    finally:
        session.close()
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vexal", action="append",
                        help="PATH or PATH=LABEL; given more than once, the builds are measured "
                        "in turn within each round (default build/src/app/vexal)")
    parser.add_argument("--devsim", default="build/tools/devsim/devsim")
    parser.add_argument("--count", type=int, default=60, help="presses of a figure a round")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--shot", help="a screenshot of the display at the end (PNG)")
    parser.add_argument("--anchor", action="store_true",
                        help="also the Enter figure of bench/terminal/enter_anchor.c, each round")
    parser.add_argument("figures", nargs="*", default=["enter", "scroll"])
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "cc", "import"):
        if shutil.which(tool) is None:
            # (77: what bench/figures.sh counts as a benchmark that cannot run here)
            print("measure_keys: %s not found (sudo apt-get install -y xvfb xdotool gcc "
                  "libx11-dev libxtst-dev libxdamage-dev imagemagick)" % tool, file=sys.stderr)
            sys.exit(77)
    builds = []
    for given in args.vexal or ["build/src/app/vexal"]:
        path, _, label = given.partition("=")
        builds.append((os.path.abspath(path), label or "vexal"))
    devsim = os.path.abspath(args.devsim)
    for program in [path for path, _ in builds] + [devsim]:
        if not os.access(program, os.X_OK):
            sys.exit("measure_keys: no %s (./test.sh builds it)" % program)
    build = tempfile.mkdtemp(prefix="vexal-xkeytime-")
    xkeytime = os.path.join(build, "xkeytime")
    made = subprocess.run(["cc", "-O2", "-o", xkeytime, os.path.join(HERE, "xkeytime.c"),
                           "-lX11", "-lXtst", "-lXdamage"])
    if made.returncode != 0:
        print("measure_keys: xkeytime.c did not build (needs libx11-dev libxtst-dev "
              "libxdamage-dev)", file=sys.stderr)
        sys.exit(77)
    rows = {(label, figure): [] for _, label in builds for figure in args.figures}
    anchor = os.path.join(build, "enter_anchor")
    if args.anchor:
        made = subprocess.run(["cc", "-O2", "-o", anchor, os.path.join(HERE, "enter_anchor.c"),
                               "-lX11", "-lpthread"])
        if made.returncode != 0:
            print("measure_keys: enter_anchor.c did not build", file=sys.stderr)
            sys.exit(77)
    anchor_rows = []
    try:
        for r in range(args.rounds):
            if args.anchor and r % 2 == 0:
                anchor_rows += anchor_round(anchor, devsim, xkeytime, args.count)
            # Each round begins with another build, so that none always runs first.
            for path, label in builds[r % len(builds):] + builds[:r % len(builds)]:
                for figure, got in one_round(path, devsim, xkeytime, args.figures, args.count,
                                             args.shot).items():
                    rows[(label, figure)] += got
            if args.anchor and r % 2 == 1:
                anchor_rows += anchor_round(anchor, devsim, xkeytime, args.count)
    finally:
        shutil.rmtree(build, ignore_errors=True)
    for _, label in builds:
        prefix = label + " " if len(builds) > 1 else ""
        if "enter" in args.figures:
            report("%sEnter to reply drawn, less %d ms of rule waits" % (prefix, RULE_WAITS_MS),
                   rows[(label, "enter")], RULE_WAITS_MS)
        if "scroll" in args.figures:
            report("%sScroll step on a log of 3900 lines" % prefix, rows[(label, "scroll")])
    if args.anchor:
        report("Anchor (enter_anchor.c: Xlib, the same exchange and waits) Enter to reply "
               "drawn, less %d ms of rule waits" % RULE_WAITS_MS, anchor_rows, RULE_WAITS_MS)


if __name__ == "__main__":
    main()
