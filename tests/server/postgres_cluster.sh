#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster for the server tests:
#   postgres_cluster.sh start|stop STATE_DIR
# start writes STATE_DIR/url on success, or STATE_DIR/note saying why the
# PostgreSQL tests will skip; it never fails the test run.
set -u
action=${1:-}
state=${2:-}
[ -n "$state" ] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

skip() {
  echo "$1" >"$state/note"
  echo "PostgreSQL tests will skip: $1"
  exit 0
}

as_owner() {
  # PostgreSQL refuses to run as root, so root hands it to the postgres user.
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
start)
  rm -rf "$state"
  mkdir -p "$state"
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$bin" ] && [ -x "$bin/initdb" ] || skip "no PostgreSQL server programs under /usr/lib/postgresql"
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    skip "running as root and there is no postgres user to run the server as"
  fi
  data=$(mktemp -d /tmp/lumora-pg.XXXXXX) || skip "cannot make a temporary directory"
  echo "$data" >"$state/dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$data"
  as_owner "$bin/initdb" -D "$data/db" -A trust -U lumora --no-sync >"$state/initdb.log" 2>&1 ||
    skip "initdb failed: $(tail -n 1 "$state/initdb.log")"
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 30000))
    if as_owner "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 30 \
      -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=500" \
      start >"$state/pg_ctl.log" 2>&1; then
      echo "postgresql://lumora@127.0.0.1:$port/postgres" >"$state/url"
      echo "PostgreSQL test cluster on port $port"
      exit 0
    fi
  done
  skip "pg_ctl could not start a server: $(tail -n 1 "$data/server.log" 2>/dev/null)"
  ;;
stop)
  if [ -f "$state/dir" ]; then
    data=$(cat "$state/dir")
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [ -f "$data/db/postmaster.pid" ] && [ -n "$bin" ]; then
      as_owner "$bin/pg_ctl" -D "$data/db" -m immediate -w stop >/dev/null 2>&1
    fi
    rm -rf "$data"
  fi
  rm -rf "$state"
  exit 0
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
