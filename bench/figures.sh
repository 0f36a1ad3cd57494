#!/usr/bin/env bash
# Runs every benchmark of the whole program and prints README's table of figures: one run, its
# date and machine, each figure beside the peers' figure measured in the same run, and the
# command that made it. Figures, never assertions.
#
#   bench/figures.sh [--seconds N] [--rounds N] [--count N] [--only NAME...]
#     --seconds N   length of one idle window (default 60)
#     --rounds N    rounds of the idle and start-up figures (default 3)
#     --count N     exchanges of the send figure (default 1000)
#     --only NAME   run only these rows (the names of bench/figures.d/NN-NAME.sh)
#
# Each row is a script bench/figures.d/NN-NAME.sh, run in the order of NN from the repository's
# root with FIGURES_SECONDS, FIGURES_ROUNDS and FIGURES_COUNT set. It prints its measuring
# output on standard error and then, on standard output, one or more table rows
#   | figure | Vexal | peers, same run | command |
# A benchmark that is missing (not built, a tool not installed) exits with status 77 and names
# what is missing on its last line of standard error: the table notes it and goes on. A new
# benchmark gets a row by adding one such script. Needs ./test.sh's build in build/; the
# discovery row also the benchmark build (cmake --preset bench && cmake --build build-bench).
set -uo pipefail
cd "$(dirname "$0")/.."

export FIGURES_SECONDS=60 FIGURES_ROUNDS=3 FIGURES_COUNT=1000
only=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) FIGURES_SECONDS=$2; shift 2 ;;
    --rounds) FIGURES_ROUNDS=$2; shift 2 ;;
    --count) FIGURES_COUNT=$2; shift 2 ;;
    --only) shift; while [ $# -gt 0 ] && [[ $1 != --* ]]; do only+=("$1"); shift; done ;;
    -h | --help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done

machine() {
    local cpu cores os
    cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
    cores=$(nproc)
    os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
    echo "${cpu:-unknown CPU}, $cores cores, $(free -g | awk '/^Mem:/ {print $2}') GiB, ${os:-Linux}, kernel $(uname -r)"
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_start=$(load)
rows=()
notes=()
log=$(mktemp -d /tmp/vexal-figures-XXXXXX)
trap 'rm -rf "$log"' EXIT
for script in bench/figures.d/[0-9][0-9]-*.sh; do
    name=$(basename "$script" .sh)
    name=${name#[0-9][0-9]-}
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then
        continue
    fi
    echo "== $name" >&2
    # The rows to a file, the measuring output shown as it comes and kept for the notes.
    { bash "$script" 2>&1 1>&3 | tee "$log/$name.err" >&2; } 3>"$log/$name.rows"
    status=${PIPESTATUS[0]}
    if [ $status -eq 0 ] && [ -s "$log/$name.rows" ]; then
        while IFS= read -r row; do rows+=("$row"); done <"$log/$name.rows"
    elif [ $status -eq 77 ]; then
        notes+=("$name: not measured, $(tail -1 "$log/$name.err")")
    else
        notes+=("$name: failed (exit $status), $(tail -1 "$log/$name.err")")
    fi
done

echo
echo "Measured by \`bench/figures.sh --seconds $FIGURES_SECONDS --rounds $FIGURES_ROUNDS --count $FIGURES_COUNT\`"
echo "on $started, $(machine); load average $load_start at the start, $(load) at the end."
echo "Median [range] of the rounds; every peer was measured in the same run, beside Vexal."
echo
echo "| Figure | Vexal | Peers, same run | Command |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
for note in "${notes[@]}"; do
    echo
    echo "- $note"
done
