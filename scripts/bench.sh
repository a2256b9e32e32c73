#!/usr/bin/env bash
# Builds and runs the benchmarks (Google Benchmark), on demand; they are not
# part of the test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed"; then
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libbenchmark-dev
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTU_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build" -j2 --target bench_core
"$root/build/bench/bench_core" "$@"
