# Main-thread CPU of one scroll step (Up or Down) on the full 4000-line log, with its repaint.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
tests=build/tests/ui/ui_tests
[ -x $tests ] || { echo "no $tests (./test.sh builds it)" >&2; exit 77; }
cmd="QT_QPA_PLATFORM=offscreen $tests --gtest_also_run_disabled_tests --gtest_filter='*FigureScrollStepCost'"
out=$(eval "$cmd" | tee /dev/stderr) || exit 1
line=$(grep '^Scroll step on the full log' <<<"$out")
[ -n "$line" ] || { echo "no figure in the test's output" >&2; exit 1; }
figure=$(sed -n 's/.*median \([0-9.]*\) us CPU (min \([0-9.]*\), max \([0-9.]*\),.*/\1 µs [\2..\3]/p' <<<"$line")
echo "| One scroll step on the full 4000-line log, main-thread CPU with its repaint | $figure | not measured: no peer keeps such a log | \`$cmd\` |"
