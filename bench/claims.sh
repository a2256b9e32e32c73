#!/usr/bin/env bash
# The cost of a serial number claim in a private local PostgreSQL server
# (started and stopped here) and in an SQLite file.
#   bench/claims.sh BUILD_DIR [UNITS]
set -euo pipefail
build="$1"
units="${2:-1000}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
chmod 755 "$work"
port=$((56000 + RANDOM % 4000))
trap '"$root/tests/pg-server.sh" stop "$work/pg" 2>/dev/null || true; rm -rf "$work"' EXIT
"$root/tests/pg-server.sh" start "$work/pg" "$port"
"$build/bench/bench_claims" "postgresql://provision@127.0.0.1:$port/provision" "$units"
"$build/bench/bench_claims" "$work/claims.sqlite" "$units"
