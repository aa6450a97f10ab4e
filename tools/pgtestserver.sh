#!/usr/bin/env bash
# A throw-away PostgreSQL server for the database tests: a data directory in a folder of its own, no TCP
# port, a Unix socket in that folder, trust login for the local user (nothing listens beyond the folder).
#   tools/pgtestserver.sh start <folder>   makes and starts the server; prints the connection string
#   tools/pgtestserver.sh stop <folder>    stops it and removes the folder
#   tools/pgtestserver.sh halt <folder>    stops it and keeps its data (a test of a server that goes away)
#   tools/pgtestserver.sh resume <folder>  starts a halted server again
# Run as root, the server runs as the user postgres (the server refuses to run as root).
set -euo pipefail

mode=$1
folder=$2
bindir=$( (pg_config --bindir 2>/dev/null) || true)
[ -x "$bindir/initdb" ] || bindir=/usr/lib/postgresql/15/bin
[ -x "$bindir/initdb" ] || { echo "pgtestserver: no initdb (install postgresql-15)" >&2; exit 1; }

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_server() {
    as_server_user "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c max_connections=300 -c fsync=off" \
        start >/dev/null
}

case "$mode" in
start)
    mkdir -p "$folder"
    [ "$(id -u)" -eq 0 ] && chown postgres "$folder"
    chmod 0700 "$folder"
    user=$( [ "$(id -u)" -eq 0 ] && echo postgres || id -un)
    as_server_user "$bindir/initdb" -D "$folder/data" -U "$user" --auth=trust -E UTF8 --locale=C >"$folder/initdb.log" 2>&1
    start_server
    echo "host=$folder port=5432 user=$user"
    ;;
halt)
    as_server_user "$bindir/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
    ;;
resume)
    start_server
    ;;
stop)
    if [ -d "$folder/data" ]; then
        as_server_user "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    ;;
*)
    echo "usage: $0 start|stop|halt|resume <folder>" >&2; exit 2 ;;
esac
