#!/usr/bin/env bash
# dtuctl provision against many simulated devices at once, each its own
# dtusim paced at a real 57600 baud line: wall time of N devices against
# one (same run), dtuctl's CPU time, the simulators' CPU time (they share
# the machine), and memory per device.
#   bench/provision-scale.sh BUILD_DIR EXAMPLES_DIR [N...]   (default 1 16 64)
# With CLAIMS=1 every unit also gets its serial number from a table, claimed
# in a private local PostgreSQL store before it is written.
set -euo pipefail
build="$1"
examples="$2"
shift 2
counts=("${@:-1 16 64}")
[[ $# -eq 0 ]] && counts=(1 16 64)
work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
claims=()
if [[ -n "${CLAIMS:-}" ]]; then
    root="$(cd "$(dirname "$0")/.." && pwd)"
    pgport=$((56000 + RANDOM % 4000))
    chmod 755 "$work"
    "$root/tests/pg-server.sh" start "$work/pg" "$pgport"
    cleanup() {
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
        "$root/tests/pg-server.sh" stop "$work/pg" 2>/dev/null || true
        rm -rf "$work"
    }
    echo "IMEI,0091" > "$work/serials.csv"
    for i in $(seq 0 999); do printf '8600000000%05d,WS%05d\n' "$i" "$i" >> "$work/serials.csv"; done
    claims=(--access-code kerbolitan --serials "$work/serials.csv")
fi
store() { [[ -n "${CLAIMS:-}" ]] && echo "postgresql://provision@127.0.0.1:$pgport/provision" || echo "$work/records.sqlite"; }
most=0
for n in "${counts[@]}"; do (( n > most )) && most=$n; done
for i in $(seq 0 $((most - 1))); do
    "$build/src/sim/dtusim" --pty --baud-time 57600 --imei "$(printf '8600000000%05d' "$i")" \
        --link "$work/dtu$(printf %03d "$i")" --script "$examples/script.js" --config "$examples/wl260.txt" > /dev/null &
    pids+=($!)
done
for _ in $(seq 100); do [[ -e "$work/dtu$(printf %03d $((most - 1)))" ]] && break; sleep 0.1; done
# Processor time of the simulators in ns (the scheduler's own count: a
# simulator's share of one run is below the 10 ms tick of /proc/PID/stat).
sims_ns() {
    local total=0 ns _
    for p in "${pids[@]}"; do read -r ns _ < "/proc/$p/schedstat"; total=$((total + ns)); done
    echo "$total"
}
run() { # N: prints wall ms, CPU ms, peak RSS kB and the simulators' CPU ms of one provisioning run
    local n="$1" ports=()
    for i in $(seq 0 $((n - 1))); do ports+=("$work/dtu$(printf %03d "$i")"); done
    rm -f "$work/records.sqlite" "$work/journal.sqlite"
    local before began ended
    before=$(sims_ns)
    began=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/src/cli/dtuctl" provision --script "$examples/script.js" \
        --config "$examples/wl260.txt" --set 0034=120 "${claims[@]}" --record "$(store)" \
        --journal "$work/journal.sqlite" "${ports[@]}" > /dev/null
    ended=$EPOCHREALTIME
    local sims=$(( ($(sims_ns) - before) / 1000000 ))
    read -r user sys rss < "$work/time"
    # The wall time to the microsecond (time's own is in hundredths).
    local wall
    wall=$(/usr/bin/python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$began" "$ended")
    /usr/bin/python3 -c "import sys; w,u,s,r,m=map(float,sys.argv[1:]); print('%.0f %.0f %.0f %.0f' % (w*1000, (u+s)*1000, r, m))" \
        "$wall" "$user" "$sys" "$rss" "$sims"
}
# Medians of five runs each, taken in turn so that the machine's load falls
# on all counts alike.
declare -A walls cpus rsss simcpus
for _ in 1 2 3 4 5; do
    for n in "${counts[@]}"; do
        read -r w c r m < <(run "$n")
        walls[$n]+="$w "; cpus[$n]+="$c "; rsss[$n]+="$r "; simcpus[$n]+="$m "
    done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
one_wall=$(median <<<"${walls[1]:-}")
one_rss=$(median <<<"${rsss[1]:-}")
echo "| devices | wall | / one device | dtuctl CPU | simulators' CPU | memory above one device, per device |"
echo "|---|---|---|---|---|---|"
for n in "${counts[@]}"; do
    w=$(median <<<"${walls[$n]}"); c=$(median <<<"${cpus[$n]}"); r=$(median <<<"${rsss[$n]}"); m=$(median <<<"${simcpus[$n]}")
    /usr/bin/python3 -c "import sys; n,w,c,r,m,w1,r1=map(float,sys.argv[1:]); print('| %d | %.0f ms | %.2fx | %.0f ms | %.0f ms | %s |' % (n, w, w/w1, c, m, '-' if n == 1 else '%.2f MB' % ((r-r1)/1024/(n-1))))" \
        "$n" "$w" "$c" "$r" "$m" "$one_wall" "$one_rss"
done
