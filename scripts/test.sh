#!/usr/bin/env bash
# Sets up, builds and runs every test: starts a throw-away PostgreSQL cluster on 127.0.0.1 with
# password authentication, runs ctest against SQLite and that server, and stops the cluster again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

source scripts/pg-cluster.sh
work=$(mktemp -d /tmp/till-pg.XXXXXX)
stop_pg() {
  pg_cluster_stop "$work"
  rm -rf "$work"
}
trap stop_pg EXIT
pg_cluster_init "$work"
pg_cluster_start "$work" -c max_connections=300
password=$(cat "$work/pw")
port=$PG_PORT

export TILL_TEST_PGHOST=127.0.0.1 TILL_TEST_PGPORT=$port TILL_TEST_PGUSER=till TILL_TEST_PGPASSWORD=$password
export TILL_TEST_CACHE="$work/cache"
mkdir -p "$TILL_TEST_CACHE"

jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 "$@"
