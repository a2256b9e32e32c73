#!/usr/bin/env bash
# Whole-process timings of dtuctl against dtusim on a pseudo-terminal paced
# at 57600 baud, and dtuctl's RTU read against mbpoll on the same libmodbus
# slave, measured in one run with hyperfine (medians of repeated runs).
#   bench/processes.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
build="$1"
examples="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

dtuctl="$build/src/cli/dtuctl"
"$build/src/sim/dtusim" --pty --baud-time 57600 --script "$examples/script.js" --config "$examples/wl260.txt" \
    > "$work/sim.out" &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/sim.out" ]] && break; sleep 0.1; done
port="$(head -1 "$work/sim.out")"

socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -e "$work/b" ]] && break; sleep 0.1; done
"$build/tests/modbus_slave" "$work/a" > "$work/slave.out" &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$work/slave.out" 2>/dev/null && break; sleep 0.1; done

base=(--port "$port" --script "$examples/script.js" --config "$examples/wl260.txt")
median() { # hyperfine JSON -> median in milliseconds
    /usr/bin/python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"]*1000))' "$1"
}
time_it() { # name, then the command
    local name="$1"; shift
    hyperfine -N --warmup 2 --runs 15 --export-json "$work/$name.json" "$*" > /dev/null 2>&1
    median "$work/$name.json"
}

status=$(time_it status "$dtuctl" "${base[@]}" status)
read=$(time_it read "$dtuctl" "${base[@]}" read)
write=$(time_it write "$dtuctl" "${base[@]}" --access-code kerbolitan write --all)
rtu=$(time_it rtu "$dtuctl" --port "$work/b" --script "$examples/script.js" rtu read)
mbpoll=$(time_it mbpoll mbpoll -m rtu -a 1 -r 1 -c 24 -t 4 -b 57600 -P none -1 "$work/b")
ratio=$(/usr/bin/python3 -c "print('%.2f' % ($rtu / $mbpoll))")

echo "| dtuctl status | $status ms | <= 60 ms |"
echo "| dtuctl read (sample device, main list) | $read ms | <= 150 ms |"
echo "| dtuctl write --all (sample device, 15 writes) | $write ms | <= 500 ms |"
echo "| dtuctl rtu read / mbpoll (same slave, same run) | $rtu ms / $mbpoll ms = ${ratio}x | <= 1.5x |"

# The same slave behind a line paced at a real speed (bench/line_pacer.py):
# the reply window follows the line, so a slow line reads as fast as
# mbpoll reads it.
for baud in 1200 9600 115200; do
    /usr/bin/python3 "$(dirname "$0")/line_pacer.py" "$baud" "$work/slave$baud" "$work/line$baud" \
        > "$work/pacer$baud.out" &
    pids+=($!)
    for _ in $(seq 50); do grep -q ready "$work/pacer$baud.out" 2>/dev/null && break; sleep 0.1; done
    "$build/tests/modbus_slave" "$work/slave$baud" > "$work/slave$baud.out" &
    pids+=($!)
    for _ in $(seq 50); do grep -q ready "$work/slave$baud.out" 2>/dev/null && break; sleep 0.1; done
    paced=$(time_it "rtu$baud" "$dtuctl" --port "$work/line$baud" --baud "$baud" rtu read)
    paced_mbpoll=$(time_it "mbpoll$baud" mbpoll -m rtu -a 1 -r 1 -c 24 -t 4 -b "$baud" -P none -1 "$work/line$baud")
    paced_ratio=$(/usr/bin/python3 -c "print('%.2f' % ($paced / $paced_mbpoll))")
    goal="<= 1x"
    [[ $baud == 1200 ]] && goal="reads (the 53-byte reply alone takes 442 ms)"
    echo "| dtuctl rtu read / mbpoll, line paced at $baud baud | $paced ms / $paced_mbpoll ms = ${paced_ratio}x | $goal |"
done

# Provisioning: one device, then sixteen at once (each its own dtusim paced
# at 57600 baud); the sixteen should take about as long as the one.
for i in $(seq 0 15); do
    "$build/src/sim/dtusim" --pty --baud-time 57600 --imei "8600000000000$(printf %02d "$i")" \
        --link "$work/dtu$i" --script "$examples/script.js" --config "$examples/wl260.txt" > /dev/null &
    pids+=($!)
done
for _ in $(seq 50); do [[ -e "$work/dtu15" ]] && break; sleep 0.1; done
provision=(provision --script "$examples/script.js" --config "$examples/wl260.txt" --set 0034=120
           --record "$work/records.sqlite" --journal "$work/journal.sqlite")
one=$(time_it provision1 "$dtuctl" "${provision[@]}" "$work/dtu0")
sixteen=$(time_it provision16 "$dtuctl" "${provision[@]}" "$work/dtu*")
spread=$(/usr/bin/python3 -c "print('%.2f' % ($sixteen / $one))")
echo "| dtuctl provision: 16 devices at once / 1 device | $sixteen ms / $one ms = ${spread}x | about 1x |"
