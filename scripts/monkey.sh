#!/usr/bin/env bash
# Random actions on the window against a faulty simulated device, checking
# after every step that the window tells the truth (tests/tst_monkey.cpp).
#   scripts/monkey.sh STEPS SEED [SEEDS]
# runs STEPS steps for each of SEEDS seeds starting at SEED (default 1);
# a failing seed prints the steps that replay it. Builds first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
steps="${1:?usage: scripts/monkey.sh STEPS SEED [SEEDS]}"
first="${2:?usage: scripts/monkey.sh STEPS SEED [SEEDS]}"
count="${3:-1}"
"$root/scripts/build.sh" >/dev/null
failed=0
for ((seed = first; seed < first + count; ++seed)); do
    status=0
    # A long run outlasts the test library's five-minute limit on one test.
    out=$(QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=86400000 MONKEY_STEPS="$steps" MONKEY_SEED="$seed" \
        "$root/build/tests/tst_monkey" -maxwarnings 0 randomActionsKeepTheWindowTruthful 2>&1) || status=$?
    grep -E "QINFO|FAIL|Loc:|^[0-9]+: " <<<"$out" || true
    [[ $status -eq 0 ]] || failed=$((failed + 1))
done
echo "monkey: $count seed(s) of $steps steps, $failed failed"
[[ $failed -eq 0 ]]
