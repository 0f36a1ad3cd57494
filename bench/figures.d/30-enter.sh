# Enter to reply drawn at 115200 on devsim, less the fixed waits of the exchange rules.
: "${FIGURES_SECONDS:=60}" "${FIGURES_ROUNDS:=3}" "${FIGURES_COUNT:=1000}" # when run on its own
tests=build/tests/ui/ui_tests
[ -x $tests ] || { echo "no $tests (./test.sh builds it)" >&2; exit 77; }
cmd="QT_QPA_PLATFORM=offscreen $tests --gtest_also_run_disabled_tests --gtest_filter='*FigureEnterToReplyDrawn'"
out=$(eval "$cmd" | tee /dev/stderr) || exit 1
line=$(grep '^Enter to reply drawn' <<<"$out")
[ -n "$line" ] || { echo "no figure in the test's output" >&2; exit 1; }
median=$(sed -n 's/.*waits: median \([0-9.]*\) ms, min \([0-9.]*\) ms, max \([0-9.]*\) ms.*/\1 ms [\2..\3]/p' <<<"$line")
waits=$(sed -n 's/.*less \([0-9]*\) ms of rule waits.*/\1/p' <<<"$line")
echo "| Enter to reply drawn, 115200, less the ${waits} ms of fixed waits | $median | not measured: the peers have no such exchange | \`$cmd\` |"
