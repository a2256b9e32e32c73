#!/usr/bin/env bash
# Runs the tests of the code that works in threads (the provisioning suite:
# many devices at once, each in a thread of its own; the station window,
# offscreen and under Xvfb) under ThreadSanitizer: builds dtuctl, dtusim and
# both tests in build-tsan/ with -fsanitize=thread and fails when any race
# is reported, in the tests or in the programs they start. Qt itself is not
# instrumented; tests/tsan.supp lists, with the reason for each, the
# hand-offs inside it that the sanitizer cannot see. Reports land in
# build-tsan/reports/, with the suppressions each run matched.
#   scripts/tsan.sh [RUNS]      (the whole run RUNS times in a row, default 1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-1}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/tsan.sh [RUNS]" >&2
    exit 2
fi
build="$root/build-tsan"
"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTU_SANITIZE=thread >/dev/null
cmake --build "$build" -j2 --target dtuctl dtusim tst_provision tst_stationwindow >/dev/null

# The tests judge what the programs do; the reports go to files of their
# own. A process the sanitizer ends (exit code 0 here) must not pass for a
# run: each suite's own summary must say every case passed.
# Qt's own event loop, as dtuctl and dtusim run it, rather than GLib's,
# whose main context the sanitizer cannot follow between threads.
export QT_NO_GLIB=1
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp exitcode=0 die_after_fork=0 second_deadlock_stack=1 print_suppressions=1 history_size=4"
failed=0
for run in $(seq 1 "$runs"); do
    reports="$build/reports/run$run"
    rm -rf "$reports"
    mkdir -p "$reports"
    status=0
    suite() {  # NAME PLATFORM COMMAND...
        local name="$1" platform="$2"
        shift 2
        TSAN_OPTIONS="$TSAN_OPTIONS log_path=$reports/tsan" QT_QPA_PLATFORM="$platform" \
            "$@" > "$reports/$name.txt" 2>&1 || status=1
        grep -E "^(FAIL|Totals)" "$reports/$name.txt" | sed "s/^/$name: /" || true
        grep -qE "^Totals: [1-9][0-9]* passed, 0 failed" "$reports/$name.txt" || status=1
    }
    suite provision offscreen "$build/tests/tst_provision"
    suite station offscreen "$build/tests/tst_stationwindow"
    suite station_x11 xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
        "$build/tests/tst_stationwindow"
    # A report between two threads of ours fails the run. On X11 Qt's GUI
    # starts two threads of its own, the X connection's reader
    # (QXcbEventQueue) and the accessibility bridge's D-Bus connection
    # (QDBusConnection); none of our code runs in them, and what they share
    # with the window's thread Qt hands over under its own locks, where the
    # sanitizer cannot see (Qt is not instrumented, and its frames have no
    # names to suppress by). A report that involves one of them is listed
    # apart and does not fail the run.
    cat "$reports"/tsan.* 2>/dev/null | awk -v ours="$reports/ours.txt" -v qt="$reports/qt-gui-threads.txt" '
        /^WARNING: ThreadSanitizer/ {block = $0 "\n"; on = 1; next}
        on {block = block $0 "\n"}
        on && /^SUMMARY: ThreadSanitizer/ {
            on = 0
            if (block ~ /Thread T[0-9]+ .(QXcbEventQueue|QDBusConnection)./) printf "%s", block > qt
            else printf "%s", block > ours
        }'
    found=$(grep -c "^WARNING: ThreadSanitizer" "$reports/ours.txt" 2>/dev/null || true)
    apart=$(grep -c "^WARNING: ThreadSanitizer" "$reports/qt-gui-threads.txt" 2>/dev/null || true)
    echo "run $run: ${found:-0} report(s) between our threads (${apart:-0} inside Qt's GUI threads, apart)" \
         "in ${reports#"$root"/}, tests $([[ $status -eq 0 ]] && echo passed || echo FAILED)"
    if [[ ${found:-0} -gt 0 ]]; then
        grep -A14 "^WARNING: ThreadSanitizer" "$reports/ours.txt" | head -120
        status=1
    fi
    # Which suppressions were needed in this run, and how often.
    cat "$reports"/tsan.* 2>/dev/null | awk '/^ThreadSanitizer: Matched/ {on=1; next} on && NF==2 {n[$2]+=$1; next} {on=0}
        END {for (k in n) printf "  matched %6d  %s\n", n[k], k}' | sort -k3
    [[ $status -ne 0 ]] && failed=$((failed + 1))
done
echo "tsan: $failed of $runs run(s) failed"
[[ $failed -eq 0 ]]
