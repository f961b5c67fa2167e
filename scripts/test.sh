#!/usr/bin/env bash
# Sets up, builds and runs every test: starts a throw-away PostgreSQL cluster on 127.0.0.1 with
# password authentication, runs ctest against SQLite and that server, and stops the cluster again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
work=$(mktemp -d /tmp/till-pg.XXXXXX)
chmod 755 "$work"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres:postgres "$work"
  as_pg=(runuser -u postgres --)
fi
stop_pg() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_pg EXIT

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
echo "$password" > "$work/pw"
[ "$(id -u)" -eq 0 ] && chown postgres:postgres "$work/pw"
"${as_pg[@]}" "$pgbin/initdb" -D "$work/data" -U till --pwfile="$work/pw" -E UTF8 --locale=C.UTF-8 \
  --auth-local=scram-sha-256 --auth-host=scram-sha-256 >/dev/null
started=""
for attempt in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 30000))
  if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c max_connections=300 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >/dev/null; then
    started=1
    break
  fi
done
if [ -z "$started" ]; then
  cat "$work/server.log" >&2
  echo "PostgreSQL test server did not start" >&2
  exit 1
fi

export TILL_TEST_PGHOST=127.0.0.1 TILL_TEST_PGPORT=$port TILL_TEST_PGUSER=till TILL_TEST_PGPASSWORD=$password
export TILL_TEST_CACHE="$work/cache"
mkdir -p "$TILL_TEST_CACHE"

jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 "$@"
