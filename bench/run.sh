#!/usr/bin/env bash
# Builds and runs every benchmark (build/bench/bench_*) on SQLite and on PostgreSQL. The server is
# a cluster of our own kept in the bench cache with the generated account sets, started on a free
# port on 127.0.0.1 for the run and stopped afterwards; the first run generates the sets (a few
# minutes), later runs reuse them. Arguments go to every benchmark program, e.g.
#   bench/run.sh --benchmark_filter=PagedList/PostgreSQL
# Environment: TILL_BENCH_CACHE (default ~/.cache/till-bench, /var/tmp/till-bench for root),
# TILL_BENCH_SCALE (e.g. 0.05 for a small set), TILL_BENCH_SKIP_PG=1 (SQLite only).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

if [ -z "${TILL_BENCH_CACHE:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then TILL_BENCH_CACHE=/var/tmp/till-bench; else TILL_BENCH_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/till-bench"; fi
fi
export TILL_BENCH_CACHE
mkdir -p "$TILL_BENCH_CACHE"

benches=(build/bench/bench_*)
benches=("${benches[@]/*_autogen/}")
if [ ! -x "${benches[0]:-}" ]; then
  echo "No benchmarks were built (is libbenchmark-dev installed?)" >&2
  exit 1
fi

stop_pg() { :; }
if [ "${TILL_BENCH_SKIP_PG:-}" != 1 ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  pg="$TILL_BENCH_CACHE/pg"
  as_pg=()
  if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); fi
  if [ ! -f "$pg/data/PG_VERSION" ]; then
    rm -rf "$pg"
    mkdir -p "$pg"
    chmod 700 "$pg"
    head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pg/pw"
    chmod 600 "$pg/pw"
    if [ "$(id -u)" -eq 0 ]; then chmod 755 "$TILL_BENCH_CACHE"; chown -R postgres:postgres "$pg"; fi
    "${as_pg[@]}" "$pgbin/initdb" -D "$pg/data" -U till --pwfile="$pg/pw" -E UTF8 --locale=C.UTF-8 \
      --auth-local=scram-sha-256 --auth-host=scram-sha-256 >/dev/null
  fi
  started=""
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w \
      -o "-p $port -k $pg -c listen_addresses=127.0.0.1 -c shared_buffers=512MB -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_wal_size=4GB" \
      start >/dev/null; then
      started=1
      break
    fi
  done
  if [ -z "$started" ]; then
    tail -n 20 "$pg/server.log" >&2
    echo "PostgreSQL bench server did not start" >&2
    exit 1
  fi
  stop_pg() { "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pg/data" -m fast stop >/dev/null 2>&1 || true; }
  export TILL_BENCH_PGHOST=127.0.0.1 TILL_BENCH_PGPORT=$port TILL_BENCH_PGUSER=till
  TILL_BENCH_PGPASSWORD=$(cat "$pg/pw")
  export TILL_BENCH_PGPASSWORD
fi
trap stop_pg EXIT

for b in "${benches[@]}"; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
