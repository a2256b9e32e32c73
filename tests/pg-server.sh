#!/usr/bin/env bash
# A private PostgreSQL server for the tests: its own data folder, socket
# folder and port, trust authentication, a database "provision".
#   pg-server.sh start DIR PORT    (prints nothing on success)
#   pg-server.sh stop DIR
#   pg-server.sh resume DIR PORT   (starts a stopped server again)
#   pg-server.sh freeze DIR / thaw DIR   (the server and its backends stop
#   answering, connections left open, as a hung host; then go on)
set -euo pipefail
bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
dir="$2"
as_owner=()
# The server refuses to run as root: it runs as the postgres user then.
if [[ $(id -u) -eq 0 ]]; then as_owner=(runuser -u postgres --); fi
case "$1" in
start)
    port="$3"
    mkdir -p "$dir"
    [[ $(id -u) -eq 0 ]] && chown postgres "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -A trust -U provision >/dev/null
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null
    "${as_owner[@]}" "$bin/createdb" -h 127.0.0.1 -p "$port" -U provision provision
    ;;
resume)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-p $3 -k $dir -c listen_addresses=127.0.0.1" start >/dev/null
    ;;
stop)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null
    ;;
freeze | thaw)
    main=$(head -1 "$dir/data/postmaster.pid")
    signal=$([[ $1 == freeze ]] && echo STOP || echo CONT)
    kill -s "$signal" "$main" $(cat /proc/"$main"/task/*/children)
    ;;
esac
