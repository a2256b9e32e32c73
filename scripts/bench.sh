#!/usr/bin/env bash
# Builds and runs the benchmarks, on demand; they are not part of the test
# suite. Prints one markdown table (work, measured, goal); arguments go to
# the Google Benchmark run of the core's hot paths that follows it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --tests
missing=()
for p in libbenchmark-dev mbpoll hyperfine; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTU_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_core bench_window bench_startup bench_claims dtuctl dtusim modbus_slave

echo "| work | measured | goal |"
echo "|---|---|---|"
"$root/bench/processes.sh" "$build" "$root/examples"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_startup" "$root/examples"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" "$build/src/sim/dtusim" "$root/examples"
echo
echo "Provisioning at scale (bench/provision-scale.sh):"
echo
"$root/bench/provision-scale.sh" "$build" "$root/examples"
echo
echo "Serial number claims (bench/claims.sh):"
echo
echo "| work | measured | goal |"
echo "|---|---|---|"
"$root/bench/claims.sh" "$build"
echo
echo "Stations killed at random (bench/stations-kill.sh):"
echo
"$root/bench/stations-kill.sh" "$build" "$root/examples"
echo
"$build/bench/bench_core" "$@"
