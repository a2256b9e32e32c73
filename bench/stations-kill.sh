#!/usr/bin/env bash
# Several provisioning stations on one PostgreSQL store, their serial tables
# overlapping (each shares half its numbers with the next station's), one
# station killed (SIGKILL) in every run (odd runs: at any moment; even runs:
# while it writes, its journal holding units under way) and started again
# afterwards, as a line restarts a station that crashed. After each run the
# devices themselves are read: no serial number may be on two units (the
# tables hold UNITS / 2 * (STATIONS + 1) numbers in all), every
# unit holding one must be in the store, and no IMEI may be stored with two.
#   bench/stations-kill.sh BUILD_DIR EXAMPLES_DIR [RUNS [STATIONS [UNITS]]]   (10 4 64)
set -euo pipefail
build="$1"
examples="$2"
runs="${3:-10}"
stations="${4:-4}"
units="${5:-64}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
chmod 755 "$work"
port=$((56000 + RANDOM % 4000))
bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
sims=()
cleanup() {
    for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; done
    "$root/tests/pg-server.sh" stop "$work/pg" 2>/dev/null || true
    [[ -n "${KEEP:-}" ]] && echo "kept: $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
"$root/tests/pg-server.sh" start "$work/pg" "$port"
url="postgresql://provision@127.0.0.1:$port/provision"
sql() { "$bin/psql" -h 127.0.0.1 -p "$port" -U provision -d provision -At -F $'\t' -c "$1"; }
dtuctl=("$build/src/cli/dtuctl")
common=(--script "$examples/script.js" --config "$examples/wl260.txt" --access-code kerbolitan --reply-timeout 2000)

imei() { printf '86%02d%d%010d' "$1" "$2" "$3"; } # run, station, unit: 15 digits
serial() { printf 'WK%02d%05d' "$1" $(($2 * units / 2 + $3)); } # run, station, unit: half shared with the next

echo "| run | station killed | killed at | units holding a serial | named interrupted | serials on two units | units holding a serial not in the store | IMEIs stored with two serials |"
echo "|---|---|---|---|---|---|---|---|"
for run in $(seq 1 "$runs"); do
    # Fresh units for every run: new IMEIs, factory serial numbers.
    for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; done
    sims=()
    rm -f "$work"/dev-*
    for k in $(seq 0 $((stations - 1))); do
        : > "$work/serials$k.csv"
        echo "IMEI,0091" >> "$work/serials$k.csv"
        for u in $(seq 0 $((units - 1))); do
            "$build/src/sim/dtusim" --pty --baud-time 57600 --slow 150 --imei "$(imei "$run" "$k" "$u")" --link "$work/dev-$k-$u" \
                --script "$examples/script.js" --config "$examples/wl260.txt" > /dev/null &
            sims+=($!)
            echo "$(imei "$run" "$k" "$u"),$(serial "$run" "$k" "$u")" >> "$work/serials$k.csv"
        done
    done
    for _ in $(seq 200); do [[ -e "$work/dev-$((stations - 1))-$((units - 1))" ]] && break; sleep 0.05; done
    station() { # k: the station's command line
        local k="$1" ports=()
        for u in $(seq 0 $((units - 1))); do ports+=("$work/dev-$k-$u"); done
        echo "${dtuctl[@]}" provision "${common[@]}" --serials "$work/serials$k.csv" --record "$url" \
            --journal "$work/journal$k.sqlite" --station "S$k" "${ports[@]}"
    }
    pids=()
    for k in $(seq 0 $((stations - 1))); do
        $(station "$k") > "$work/out$k" 2> "$work/err$k" &
        pids+=($!)
    done
    victim=$((RANDOM % stations))
    began=$EPOCHREALTIME
    if (( run % 2 )); then
        # Any moment of the run.
        killat=$((300 + RANDOM % 5700))
        sleep "$(printf '%d.%03d' $((killat / 1000)) $((killat % 1000)))"
    else
        # A moment while the station writes: once its journal holds units
        # under way, 0 to 150 ms later.
        python3 - "$work/journal$victim.sqlite" <<'PY'
import sqlite3, sys, time
for _ in range(1500):
    try:
        c = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=0.1)
        if c.execute("SELECT COUNT(*) FROM outcomes WHERE result = '进行中'").fetchone()[0]:
            break
    except sqlite3.Error:
        pass
    time.sleep(0.01)
PY
        [[ -n "${KEEP:-}" ]] && echo "under way seen at $(python3 -c "import sys; print(round((float(sys.argv[2]) - float(sys.argv[1])) * 1000))" "$began" "$EPOCHREALTIME") ms" >&2
        sleep "0.$(printf %03d $((RANDOM % 150)))"
    fi
    killat=$(python3 -c "import sys; print(round((float(sys.argv[2]) - float(sys.argv[1])) * 1000))" "$began" "$EPOCHREALTIME")
    kill -9 "${pids[$victim]}" 2>/dev/null || true
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    # The killed station is started again: it names what it left under way.
    $(station "$victim") > "$work/again" 2> "$work/again-err" || true
    # Why units failed, other than a serial number another station has.
    cat "$work"/out* "$work/again" | awk -F '\t' '$4 == "失败" && $6 !~ /已分配给/ {print "run '"$run"': " $6}' \
        | sed 's/[0-9]\{6,\}/N/g' | sort | uniq -c >&2 || true
    named=$(grep -o '上次运行在配置中途结束：[0-9]* 台' "$work/again-err" | grep -o '[0-9]*' || echo 0)
    # What the devices hold, read from each.
    : > "$work/held"
    for k in $(seq 0 $((stations - 1))); do
        for u in $(seq 0 $((units - 1))); do echo "$k $u"; done
    done | xargs -P 8 -n 2 sh -c '
        s=$("$0" --port "$1/dev-$3-$4" --script "$2/script.js" --config "$2/wl260.txt" --reply-timeout 2000 read 2>/dev/null \
            | awk -F "\t" "\$1 == \"0091\" {print \$3}")
        echo "$3 $4 $s"' "${dtuctl[0]}" "$work" "$examples" >> "$work/held"
    holding=$(awk '$3 ~ /^WK/' "$work/held" | wc -l)
    twice=$(awk '$3 ~ /^WK/ {print $3}' "$work/held" | sort | uniq -d | wc -l)
    sql "SELECT imei, serial FROM units WHERE serial LIKE 'WK$(printf %02d "$run")%'" | sort -u > "$work/stored"
    lost=0
    while read -r k u s; do
        [[ "$s" == WK* ]] || continue
        grep -qx "$(imei "$run" "$k" "$u")"$'\t'"$s" "$work/stored" || lost=$((lost + 1))
    done < "$work/held"
    doubled=$(sql "SELECT COUNT(*) FROM (SELECT imei FROM units WHERE serial LIKE 'WK$(printf %02d "$run")%'
                   GROUP BY imei HAVING COUNT(DISTINCT serial) > 1) AS d")
    echo "| $run | S$victim | ${killat} ms | $holding | $named | $twice | $lost | $doubled |"
done
