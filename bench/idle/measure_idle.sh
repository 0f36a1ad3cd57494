#!/usr/bin/env bash
# Idle cost of Vexal and of the peer terminals CuteCom and GtkTerm, each on a virtual display
# (Xvfb) of its own with private XDG_CONFIG_HOME, XDG_RUNTIME_DIR and HOME, and devsim as the
# port. Figures, never assertions: CPU of the process over the window (the sum of its threads'
# run time from /proc/PID/task/*/schedstat), wake-ups a second of its main thread (voluntary
# context switches: each is one sleep and so one wake) and of all its threads, and the X
# server's CPU over the same window. Each scenario runs --rounds times; the last lines give the
# median and the range.
#
# The scenarios of a round idle together: each is set up on its own display, and once all have
# settled they are measured over the same window, so that the load of the machine (which swings
# by tens of percent from one minute to the next on a shared machine) weighs on all of them
# alike. Each round starts them in another order. --apart measures one scenario at a time.
#
#   bench/idle/measure_idle.sh [options] SCENARIO...
#     --vexal PATH     the vexal to measure (default build/src/app/vexal)
#     --devsim PATH    devsim (default build/tools/devsim/devsim)
#     --seconds N      length of one measuring window (default 60)
#     --rounds N       rounds per scenario (default 3)
#     --settle N       seconds from start to the window (default 8: splash, first scan, notices)
#     --label TEXT     prefix of the result lines (e.g. "before", "after")
#     --shot DIR       save a screenshot (PNG) of each round's display before measuring
#     --unfocused      once a scenario is set up, a window of another program (xmessage) takes
#                      the keyboard focus, so that no window of the measured program has it and
#                      each blinks (or not) by its own rules for an unfocused window
#     --apart          one scenario at a time, all its rounds after each other
#
# A vexal scenario may name another build: vexal-terminal@LABEL=PATH measures the vexal at PATH
# as vexal-terminal and reports it as vexal-terminal@LABEL (two builds side by side in one run).
#
# The last column counts the entries made and removed in /dev/pts over the window (inotify):
# the ptys other programs of the machine open and close. Vexal watches the folder of the pty its
# hand-added port names (to see that pty go), so each of them wakes it once.
#
# Scenarios:
#   vexal-terminal   main window + terminal screen open (START_DISP=ON) and focused, connected
#                    to devsim as COM20 at 115200
#   vexal-main       main window alone (START_DISP=OFF), connected to devsim
#   vexal-noport     main window alone with no port (COM_PORT=NONE, no devsim, no ports.conf):
#                    nothing in /dev/pts is watched, so the ptys of other programs do not count
#   vexal-table10k   main window alone with 10,000 hand-added lines in ports.conf (paths that
#                    are not there, 100 to a folder)
#   vexal-all        every window of the program open once: as vexal-terminal, then from the
#                    main window's menus (mouse on the menu bar, the item's letter) the function
#                    key table, command format, terminal screen option, main dialog option, COM
#                    port number, detailed COM port list and COM port settings; then a key in
#                    the main window gives the terminal screen the focus
#   cutecom-closed   CuteCom started on its own; its port stays closed
#   cutecom-open     CuteCom on devsim's pty at 115200: CuteCom has no command-line option for a
#                    device, so its session file names the pty and its Open button is clicked
#                    (xdotool), then its input line is given the focus
#   gtkterm-open     GtkTerm with --port on devsim's pty at 115200
# In the -open scenarios the peer runs with bench/idle/modemlines.c preloaded: a pty refuses the
# modem-line ioctls (TIOCMGET/SET/BIS/BIC) that a serial port answers, and CuteCom stops on that
# with a modal "Device Error" box; the preload answers them from a set of lines of its own.
#   gtkterm-closed   GtkTerm with --port on a path that does not exist (port closed)
#   qt-blink-floor   bench/idle/blink_floor.cpp, built here: a bare Qt window whose 300 ms timer
#                    blinks a cell by one copy the X server makes, as Vexal's terminal screen
#                    does; the least a Qt program with a blinking cursor costs on this machine
#
# The peers' main windows are given the keyboard focus (xdotool), as Vexal's terminal screen
# takes it itself, so cursor blinking is counted for every program alike.
set -euo pipefail
cd "$(dirname "$0")/../.."

vexal=build/src/app/vexal
devsim=build/tools/devsim/devsim
seconds=60
rounds=3
settle=8
label=""
shotdir=""
unfocused=""
apart=""
scenarios=()
while [ $# -gt 0 ]; do
    case "$1" in
    --vexal) vexal=$2; shift 2 ;;
    --devsim) devsim=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --label) label="$2 "; shift 2 ;;
    --shot) shotdir=$2; shift 2 ;;
    --unfocused) unfocused=1; shift ;;
    --apart) apart=1; shift ;;
    -h | --help) sed -n '2,62p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) scenarios+=("$1"); shift ;;
    esac
done
[ ${#scenarios[@]} -gt 0 ] || { echo "name at least one scenario (see --help)" >&2; exit 2; }
# The Debian packages of the figures (installed when run as root, else the command is printed).
. scripts/deps.sh
extra=(xvfb xauth xdotool gcc python3)
[ -n "$unfocused" ] && extra+=(x11-utils)
[ -n "$shotdir" ] && extra+=(x11-apps imagemagick)
case " ${scenarios[*]}" in *" cutecom-"*) extra+=(cutecom) ;; esac
case " ${scenarios[*]}" in *" gtkterm-"*) extra+=(gtkterm) ;; esac
case " ${scenarios[*]}" in *" qt-blink-floor"*) extra+=(g++ pkg-config qt6-base-dev libxcb1-dev) ;; esac
vexal_install_deps "${extra[@]}"
vexal=$(realpath "$vexal")
devsim=$(realpath "$devsim")
# The peers get a pty's missing modem-line ioctls from a small preload library (modemlines.c).
modemlines=$(mktemp -d /tmp/vexal-modemlines-XXXXXX)
cc -shared -fPIC -O2 -o "$modemlines/modemlines.so" bench/idle/modemlines.c -ldl
floor="$modemlines/blink_floor"
case " ${scenarios[*]}" in *" qt-blink-floor"*)
    # shellcheck disable=SC2046 # the flags pkg-config gives are separate words
    g++ -std=c++17 -O2 -fPIC -o "$floor" bench/idle/blink_floor.cpp \
        $(pkg-config --cflags --libs Qt6Widgets) -lxcb ;;
esac

# Run time of all threads of a process, in nanoseconds.
cpu_ns() {
    local sum=0 run
    for f in /proc/"$1"/task/*/schedstat; do
        read -r run _ <"$f" 2>/dev/null || continue
        sum=$((sum + run))
    done
    echo "$sum"
}
# Counts entries created and removed in /dev/pts until killed; prints the count on SIGTERM.
pts_counter() {
    exec python3 -c '
import ctypes, os, signal, sys
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(0)
libc.inotify_add_watch(fd, b"/dev/pts", 0x100 | 0x200)  # IN_CREATE | IN_DELETE
count = 0
def done(*_):
    print(count, flush=True)
    sys.exit(0)
signal.signal(signal.SIGTERM, done)
print("ready", flush=True)
while True:
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        length = int.from_bytes(data[at + 12:at + 16], "little")
        at += 16 + length
        count += 1
'
}

# Voluntary context switches of the main thread, and of all threads.
main_switches() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/task/"$1"/status; }
all_switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s}'; }

# One Vexal.ini with defaults, COM20 at 115200, the terminal screen opened at start or not.
write_vexal_ini() {
    local ini=$1 startdisp=$2
    {
        printf '\xEF\xBB\xBF'
        for line in '.VER=Vexal  (Ver. 1.00)' '.BEGIN' AUTO_CLR=OFF BK_COLOR=NAVY CHK_CMD=id \
            COM_BITS=8 COM_BPS=115200 COM_BUF=6K COM_PARITY=None COM_PORT=COM20 COM_STOP=1 \
            DELIMITER=CR ENBL_NULL=OFF FUNC_KEY=ON INPUT_MAX=N LINE_NUM=OFF MAIN_POS=TL \
            MARK_COLOR=WHITE MEM0=ID? MEM1=function-2 MEM2=function-3 MEM3=function-4 \
            MEM4=function-5 MEM5=function-6 MEM6=function-7 MEM7=function-8 \
            MEM8=function-9 MEM9=function-10 PORT_SPEED=HIGH R_TIMEOUT=ON "START_DISP=$startdisp" \
            '.END'; do
            printf '%s\r\n' "$line"
        done
    } >"$ini"
}

pids=()
tmp=""
cleanup() {
    local p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p=${pids[i]}
        kill -TERM "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    pids=()
    [ -n "$tmp" ] && rm -rf "$tmp"
    tmp=""
}
round_pid=""
rowfile=""
trap '[ -n "$round_pid" ] && kill -TERM "$round_pid" 2>/dev/null; wait; rm -rf "$modemlines" $rowfile' EXIT
trap 'exit 130' INT TERM

# Starts devsim on link [and its table line as COM20]; slave receives its pty.
slave=""
start_devsim() {
    local ready="$tmp/devsim.ready" args=(--quiet --link "$1")
    [ $# -gt 1 ] && args+=(--table "$2" --com 20)
    "$devsim" "${args[@]}" >"$ready" 2>"$tmp/devsim.log" &
    pids+=($!)
    for _ in $(seq 200); do
        grep -q '^READY' "$ready" 2>/dev/null && { slave=$(awk '{print $3}' "$ready"); return 0; }
        sleep 0.05
    done
    echo "devsim did not start" >&2
    return 1
}

round() { # scenario [barrier folder] -> prints "cpu% main-wakeups/s all-wakeups/s xvfb-cpu% pts/s"
    local scenario=${1%%@*} barrier=${2:-} display program=() build=$vexal
    case "$1" in *@*=*) build=$(realpath "${1#*=}") ;; esac
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    tmp=$(mktemp -d /tmp/vexal-idle-XXXXXX)
    chmod 700 "$tmp"
    mkdir -m 700 "$tmp/config" "$tmp/run" "$tmp/home"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/display" 2>/dev/null &
    local xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
    display=":$(cat "$tmp/display")"
    local folder="$tmp/config/Vornik/Vexal"
    case "$scenario" in
    vexal-*)
        mkdir -p "$folder"
        write_vexal_ini "$folder/Vexal.ini" "$(case "$scenario" in vexal-terminal | vexal-all) echo ON ;; *) echo OFF ;; esac)"
        if [ "$scenario" = vexal-table10k ]; then
            local names=() n=0
            for c in 0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
                for d in 0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
                    [ "$c$d" = 20 ] || names+=("COM$c$d") # COM20 is devsim's
                done
            done
            for ((n = 0; n < 10000; n++)); do
                echo "${names[n % ${#names[@]}]}=$tmp/absent/links$((n / 100))/ttyV$n"
            done >"$folder/ports.conf"
        fi
        if [ "$scenario" = vexal-noport ]; then
            sed -i 's/^COM_PORT=COM20/COM_PORT=NONE/' "$folder/Vexal.ini"
        else
            start_devsim "$tmp/ttyV20" "$folder/ports.conf"
        fi
        program=("$build")
        ;;
    cutecom-closed) program=(cutecom) ;;
    cutecom-open)
        start_devsim "$tmp/ttyV20"
        mkdir -p "$tmp/config/CuteCom"
        printf '%s\n' '[sessions]' '1\BaudRate=115200' '1\DataBits=8' "1\\Device=$slave" \
            '1\FlowControl=0' '1\History=@Invalid()' '1\MacroFile=' '1\OpenMode=3' \
            '1\Parity=0' '1\StopBits=1' '1\TcpLocalPort=61465' '1\UdpLocalPort=37888' \
            '1\UdpRemoteHost=' '1\UdpRemotePort=26751' '1\autoReconnect=false' \
            '1\name=Default' '1\showCtrlCharacters=false' '1\showTimestamp=false' 'size=1' \
            >"$tmp/config/CuteCom/CuteCom5.conf"
        program=(cutecom)
        ;;
    gtkterm-open)
        start_devsim "$tmp/ttyV20"
        program=(gtkterm --port "$slave" --speed 115200)
        ;;
    gtkterm-closed) program=(gtkterm --port "$tmp/no-such-port" --speed 115200) ;;
    qt-blink-floor) program=("$floor") ;;
    *) echo "unknown scenario $scenario" >&2; return 2 ;;
    esac
    local preload=()
    case "$scenario" in *-open) preload=(LD_PRELOAD="$modemlines/modemlines.so") ;; esac
    env DISPLAY="$display" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run" \
        HOME="$tmp/home" NO_AT_BRIDGE=1 "${preload[@]}" "${program[@]}" >"$tmp/program.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep "$settle" & wait $!
    kill -0 "$pid" 2>/dev/null || { echo "$scenario ended early:" >&2; cat "$tmp/program.log" >&2; return 1; }
    case "$scenario" in
    cutecom-* | gtkterm-*)
        local w
        w=$(DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible 2>/dev/null | tail -1 || true)
        [ -n "$w" ] && DISPLAY="$display" xdotool windowfocus "$w" 2>/dev/null || true
        # CuteCom's Open button sits at the top left of its window; then its input line takes the
        # focus (its cursor blinks, as Vexal's command line does) and the mouse leaves the window.
        if [ "$scenario" = cutecom-open ]; then
            DISPLAY="$display" xdotool mousemove 50 44 click 1 sleep 1 mousemove 136 243 click 1 \
                sleep 0.2 mousemove 1200 1000
        fi
        sleep 1
        ;;
    vexal-all)
        # The main window sits at the top left (MAIN_POS=TL); its menus at these x positions.
        local menu item menu_item
        for menu_item in "178 k" "250 f" "250 t" "250 m" "115 n" "115 p" "115 s"; do
            read -r menu item <<<"$menu_item"
            DISPLAY="$display" xdotool mousemove "$menu" 34 click 1 sleep 0.5 key "$item" sleep 0.8
        done
        DISPLAY="$display" xdotool mousemove 1270 1020
        local open main focused
        open=$(DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible --name . 2>/dev/null | wc -l)
        [ "$open" -ge 9 ] || { echo "vexal-all: only $open windows open" >&2; return 1; }
        # A key pressed in the main window hands the keyboard to the terminal screen, as typing
        # there does: its cursor blinks, as in vexal-terminal.
        main=$(DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible --name '^Vexal +\(' | head -1)
        DISPLAY="$display" xdotool windowfocus "$main" sleep 0.3 key Shift_L sleep 1
        focused=$(DISPLAY="$display" xdotool getwindowfocus getwindowname)
        case "$focused" in *"Terminal Scree"*) ;; *)
            echo "vexal-all: the terminal screen did not take the focus ($focused)" >&2
            return 1
            ;;
        esac
        sleep 1
        ;;
    esac
    if [ -n "$unfocused" ]; then
        DISPLAY="$display" xmessage -geometry +1000+900 "another program" >/dev/null 2>&1 &
        local other=$!
        pids+=("$other")
        local w=""
        for _ in $(seq 100); do
            w=$(DISPLAY="$display" xdotool search --onlyvisible --class Xmessage 2>/dev/null | tail -1 || true)
            [ -n "$w" ] && break
            sleep 0.05
        done
        [ -n "$w" ] || { echo "$scenario: xmessage did not come up" >&2; return 1; }
        DISPLAY="$display" xdotool windowfocus "$w" mousemove 1270 1020 sleep 1
        [ "$(DISPLAY="$display" xdotool getwindowfocus)" = "$w" ] ||
            { echo "$scenario: the other window did not take the focus" >&2; return 1; }
    fi
    if [ -n "$shotdir" ]; then
        mkdir -p "$shotdir"
        DISPLAY="$display" xwd -root -silent | convert xwd:- "$shotdir/${label// /}${scenario}.png" 2>/dev/null || true
    fi
    # Together: the window begins once every scenario of the round has settled.
    if [ -n "$barrier" ]; then
        : >"$barrier/ready.$BASHPID"
        while [ ! -e "$barrier/go" ]; do sleep 0.05; done
    fi
    local c0 m0 a0 x0 t0 c1 m1 a1 x1 t1 pts=0 counter
    pts_counter >"$tmp/pts" &
    counter=$!
    pids+=("$counter")
    for _ in $(seq 100); do grep -q ready "$tmp/pts" 2>/dev/null && break; sleep 0.05; done
    c0=$(cpu_ns "$pid"); m0=$(main_switches "$pid"); a0=$(all_switches "$pid"); x0=$(cpu_ns "$xvfb")
    t0=$(date +%s%N)
    sleep "$seconds" & wait $!
    c1=$(cpu_ns "$pid"); m1=$(main_switches "$pid"); a1=$(all_switches "$pid"); x1=$(cpu_ns "$xvfb")
    t1=$(date +%s%N)
    kill -TERM "$counter" 2>/dev/null && wait "$counter" 2>/dev/null || true
    pts=$(tail -1 "$tmp/pts" 2>/dev/null || echo 0)
    case "$pts" in '' | *[!0-9]*) pts=0 ;; esac
    awk -v c=$((c1 - c0)) -v m=$((m1 - m0)) -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) \
        -v p="$pts" \
        'BEGIN {printf "%.3f %.1f %.1f %.3f %.1f\n", 100 * c / t, m * 1e9 / t, a * 1e9 / t, 100 * x / t, p * 1e9 / t}'
    cleanup
}

# median and range of column $1 of the rows on standard input
summary() {
    sort -g -k"$1" | awk -v k="$1" '{v[NR] = $k} END {printf "%s [%s..%s]", v[int((NR + 1) / 2)], v[1], v[NR]}'
}

printf '%-28s %8s %12s %12s %9s %10s\n' "# scenario round" "cpu%" "main-wake/s" "all-wake/s" "Xvfb-cpu%" "pts-ev/s"
declare -A rows=()
n=${#scenarios[@]}
if [ -n "$apart" ]; then
    for scenario in "${scenarios[@]}"; do
        for ((r = 1; r <= rounds; r++)); do
            rowfile=$(mktemp /tmp/vexal-idle-row-XXXXXX)
            round "$scenario" >"$rowfile" &
            round_pid=$!
            wait "$round_pid" || { rm -f "$rowfile"; exit 1; }
            round_pid=""
            row=$(cat "$rowfile")
            rm -f "$rowfile"
            rows[$scenario]+="$row"$'\n'
            printf '%-28s %8s %12s %12s %9s %10s\n' "$label${scenario%%=*} $r" $row
        done
    done
else
    for ((r = 1; r <= rounds; r++)); do
        barrier=$(mktemp -d /tmp/vexal-idle-round-XXXXXX)
        rowfile=$barrier # removed with the round (see the EXIT trap)
        started=()
        for ((k = 0; k < n; k++)); do
            j=$(((k + r - 1) % n))
            round "${scenarios[j]}" "$barrier" >"$barrier/row.$j" &
            started+=($!)
        done
        # Every scenario settled (or one ended early), then the same window for all.
        while [ "$(find "$barrier" -name 'ready.*' | wc -l)" -lt "$n" ]; do
            alive=0
            for p in "${started[@]}"; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
            [ "$alive" -eq "$n" ] || break
            sleep 0.1
        done
        : >"$barrier/go"
        failed=""
        for p in "${started[@]}"; do wait "$p" || failed=1; done
        [ -z "$failed" ] || { rm -rf "$barrier"; exit 1; }
        for ((j = 0; j < n; j++)); do
            scenario=${scenarios[j]}
            row=$(cat "$barrier/row.$j")
            rows[$scenario]+="$row"$'\n'
            printf '%-28s %8s %12s %12s %9s %10s\n' "$label${scenario%%=*} $r" $row
        done
        rm -rf "$barrier"
        rowfile=""
    done
fi
for scenario in "${scenarios[@]}"; do
    got=${rows[$scenario]%$'\n'}
    # (Xvfb's figure stays last: bench/figures.d/10-idle.sh reads the fields before it.)
    printf '%s%s: cpu %% %s; main wake-ups/s %s; all threads %s; /dev/pts events/s %s; Xvfb cpu %% %s\n' \
        "$label" "${scenario%%=*}" "$(summary 1 <<<"$got")" "$(summary 2 <<<"$got")" \
        "$(summary 3 <<<"$got")" "$(summary 5 <<<"$got")" "$(summary 4 <<<"$got")"
done
