#!/usr/bin/env bash
# Builds and runs every benchmark (build/bench/bench_*) on SQLite and on PostgreSQL. The server is
# a cluster of our own kept in the bench cache with the generated account sets, started on a free
# port on 127.0.0.1 for the run and stopped afterwards; the first run generates the sets (a few
# minutes), later runs reuse them. Arguments go to every benchmark program, e.g.
#   bench/run.sh --benchmark_filter=PagedList/PostgreSQL
# Environment: TILL_BENCH_CACHE (default ~/.cache/till-bench, /var/tmp/till-bench for root),
# TILL_BENCH_SCALE (e.g. 0.05 for a small set), TILL_BENCH_SKIP_PG=1 (SQLite only), TILL_BENCH_OUT
# (a folder: each program also writes its results there as <program>.json, as bench/compare.sh
# reads them).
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
  source scripts/pg-cluster.sh
  pg="$TILL_BENCH_CACHE/pg"
  if [ "$(id -u)" -eq 0 ]; then chmod 755 "$TILL_BENCH_CACHE"; fi
  pg_cluster_init "$pg"
  pg_cluster_start "$pg" -c shared_buffers=512MB -c max_wal_size=4GB
  stop_pg() { pg_cluster_stop "$pg"; }
  export TILL_BENCH_PGHOST=127.0.0.1 TILL_BENCH_PGPORT=$PG_PORT TILL_BENCH_PGUSER=till
  TILL_BENCH_PGPASSWORD=$(cat "$pg/pw")
  export TILL_BENCH_PGPASSWORD
fi
trap stop_pg EXIT

for b in "${benches[@]}"; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  if [ -n "${TILL_BENCH_OUT:-}" ]; then
    "$b" "$@" --benchmark_out="$TILL_BENCH_OUT/$(basename "$b").json" --benchmark_out_format=json
  else
    "$b" "$@"
  fi
done
