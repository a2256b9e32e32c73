#!/usr/bin/env bash
# Runs the provisioning tests (many devices, each in a thread of its own)
# under ThreadSanitizer: builds dtuctl, dtusim and the test in build-tsan/
# with -fsanitize=thread and fails when any race is reported. Qt itself is
# not instrumented; tests/tsan.supp lists, with the reason for each, the
# reports that come from inside it. Reports land in build-tsan/reports/.
#   scripts/tsan.sh [TEST FUNCTION...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTU_SANITIZE=thread >/dev/null
cmake --build "$build" -j2 --target dtuctl dtusim tst_provision >/dev/null
reports="$build/reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
# The tests judge what the programs do; the reports go to files of their
# own. A process the sanitizer ends (exit code 0 here) must not pass for a
# run: the suite's own summary must say every case passed.
TSAN_OPTIONS="suppressions=$root/tests/tsan.supp log_path=$reports/tsan exitcode=0 die_after_fork=0 second_deadlock_stack=1 history_size=4" \
    QT_QPA_PLATFORM=offscreen "$build/tests/tst_provision" "$@" > "$reports/tests.txt" 2>&1 || status=$?
grep -E "^(PASS|FAIL|Totals)" "$reports/tests.txt" | grep -v "^PASS" || true
grep -qE "^Totals: [1-9][0-9]* passed, 0 failed" "$reports/tests.txt" || status=1
found=$(cat "$reports"/tsan.* 2>/dev/null | grep -c "^WARNING: ThreadSanitizer" || true)
echo "tsan: $found report(s) in $reports, tests exit $status"
if [[ $found -gt 0 ]]; then
    grep -h -A12 "^WARNING: ThreadSanitizer" "$reports"/tsan.* | head -80
    exit 1
fi
exit "$status"
