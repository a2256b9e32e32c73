#!/usr/bin/env bash
# The whole test suite again, every program built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/): a bad read or write, a call on
# an object of the wrong type, an overflow stops the program that does it,
# and its test fails. CI runs it after the plain suite.
#   scripts/sanitize.sh [CTEST ARGUMENTS...]
# Leaks are not checked: Qt, fontconfig and the script engine keep memory
# to the end on purpose, and the soaks check that memory does not grow.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTU_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j2
cd "$build"
common="detect_leaks=0:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:malloc_context_size=20"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
ASAN_OPTIONS="$common" ctest --output-on-failure -j2 -E '^soak' "$@" || status=$?
# The soaks check that resident memory does not grow with the operations:
# with ASan's default quarantine (256 MB of freed memory held back to catch
# a late use) it would grow whatever the program does.
ASAN_OPTIONS="$common:quarantine_size_mb=4" ctest --output-on-failure -R '^soak' "$@" || status=$?
exit "$status"
