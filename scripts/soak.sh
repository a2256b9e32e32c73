#!/usr/bin/env bash
# A long fault soak: OPS random operations (read, write, batch write,
# defaults, clock, status, RTU read, transparent send) against a simulated
# device whose every reply may be faulty, checking after each what must
# hold. The test suite runs 500; run it longer on demand.
# With --tcp the device is reached over its TCP maintenance link, whose
# replies may also reset the connection and whose connections may never
# be answered.
#   scripts/soak.sh OPS SEED [--tcp]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ops="${1:-5000}"
seed="${2:-1}"
"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target soak
"$root/build/tests/soak" "$ops" "$seed" "${3:-}"
