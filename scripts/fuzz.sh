#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer; clang) in build-fuzz/ and runs each for SECONDS (default 60)
# from a copy of its seed corpus in build-fuzz/corpus/ (kept and grown from
# run to run; the seeds in fuzz/corpus/ stay as they are) with its
# dictionary. Every seed runs first, so a seed that fails is a finding.
# Every target named is built and run to the end whatever another one
# does; the table gives each one's executions, coverage and findings (a
# target that does not build, a crash, a leak, a timeout, an exit for any
# other reason). Every crashing input lands in build-fuzz/crashes/<target>/
# with the command that replays it. Exit status 1 when anything was found.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     (all targets when none is named)
# With FUZZ_RUNS=N in the environment each target stops after N executions
# (or SECONDS, whichever comes first).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
runs_limit="${FUZZ_RUNS:-}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || ! [[ -z "$runs_limit" || "$runs_limit" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]" >&2
    exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for dir in "$root"/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi
for t in "${targets[@]}"; do
    if [[ ! -d "$root/fuzz/corpus/$t" ]]; then
        echo "no fuzz target $t (see fuzz/corpus/)" >&2
        exit 2
    fi
done

set -e
"$root/scripts/setup.sh" --fuzz
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DDTU_BUILD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
# The library first, then each target on its own: one harness that no
# longer builds is reported and the others still run.
cmake --build "$build" -j2 --target dtufuzzsupport
set +e

# Targets that write files do so many thousand times a second: on a
# memory file system, where a sync costs nothing.
work="$(mktemp -d "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "$build")/dtu-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
# A smaller quarantine keeps each run near 300 MB on a shared machine.
export ASAN_OPTIONS="quarantine_size_mb=64:malloc_context_size=20:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"
[[ -n "$symbolizer" ]] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

mkdir -p "$build/logs"
summary=()
repro=()
total=0
for t in "${targets[@]}"; do
    log="$build/logs/$t.log"
    echo "== $t: ${seconds} s"
    if ! cmake --build "$build" -j2 --target "$t" >"$log" 2>&1; then
        grep -m3 -E 'error' "$log"
        total=$((total + 1))
        summary+=("$(printf '%-26s %12s %8s %8s' "$t" - - "no build")")
        repro+=("$t: does not build; see ${log#"$root"/}")
        continue
    fi
    corpus="$build/corpus/$t"
    crashes="$build/crashes/$t"
    mkdir -p "$corpus" "$crashes"
    cp -n "$root/fuzz/corpus/$t/"* "$corpus/"
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/")
    [[ -n "$runs_limit" ]] && options+=(-runs="$runs_limit")
    [[ -f "$root/fuzz/dict/$t.dict" ]] && options+=(-dict="$root/fuzz/dict/$t.dict")
    # Every record of a reply runs a script expression: a few hundred of
    # them teach the fuzzer nothing that a few do not, at a tenth the pace.
    [[ "$t" == fuzz_device_reply ]] && options+=(-max_len=1024)
    before="$(ls "$crashes" | wc -l)"
    "$build/fuzz/$t" "${options[@]}" "$corpus" >"$log" 2>&1
    status=$?

    # The final statistics, or after a crash the last status line.
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    [[ -z "$runs" ]] && runs="$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    found=0
    while IFS= read -r f; do
        [[ -z "$f" ]] && continue
        found=$((found + 1))
        repro+=("$t: $(grep -m1 -E '^(SUMMARY|==== property)' "$log" || echo 'see '"${log#"$root"/}")"
                "    reproduce: $build/fuzz/$t $crashes/$f")
    done < <(ls -t "$crashes" | head -n "$(( $(ls "$crashes" | wc -l) - before ))")
    # An exit without an input to replay (the target stopped on its own,
    # or libFuzzer could not run it) is a finding too.
    if [[ $status -ne 0 && $found -eq 0 ]]; then
        found=1
        repro+=("$t: exit status $status; see ${log#"$root"/}")
    fi
    total=$((total + found))
    summary+=("$(printf '%-26s %12s %8s %8s' "$t" "${runs:-?}" "${cov:-?}" "$found")")
done

echo
printf '%-26s %12s %8s %8s\n' target executions cov findings
printf '%s\n' "${summary[@]}"
if [[ $total -gt 0 ]]; then
    echo
    printf '%s\n' "${repro[@]}"
    exit 1
fi
