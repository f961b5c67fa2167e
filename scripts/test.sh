#!/usr/bin/env bash
# Sets up, builds and runs every test under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in build-asan/: the program, the tests and the benchmarks' code are
# built there once (the benchmarks are compiled so they keep building, not run), and the first
# report of either sanitizer ends its test program, which fails the test. With TILL_SANITIZE=0 the
# suite is built and run in the optimised build/ instead (the one the run command and the
# benchmarks use), which is quicker for a local run. The runs go against SQLite and a throw-away
# PostgreSQL cluster on 127.0.0.1 with password authentication that the script starts and stops
# itself.
#
# TILL_JOBS: how many compilers and test programs run at once (default: one per processor).
# Arguments are passed to ctest (e.g. -R <regex>).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=${TILL_JOBS:-$(nproc)}
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if command -v ccache >/dev/null; then configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
sanitize=${TILL_SANITIZE:-1}
if [ "$sanitize" = 1 ]; then
  dir=build-asan
  # One compile per 16 files of a target (a unity build): under the sanitizers most of a file's
  # compile goes into the Qt and GoogleTest code it instantiates, which a batch does once.
  configure+=(-DTILL_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
  timeout=1200
else
  dir=build
  timeout=300
fi
cmake -S . -B "$dir" "${configure[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"

source scripts/pg-cluster.sh
work=$(mktemp -d /tmp/till-pg.XXXXXX)
stop_pg() {
  pg_cluster_stop "$work"
  rm -rf "$work"
}
trap stop_pg EXIT
pg_cluster_init "$work"
# No autovacuum: the tests change the structures of freshly filled tables (an older account set
# taken apart, a search structure dropped), which the server's background analysis of those same
# tables would otherwise meet at random, as a deadlock.
pg_cluster_start "$work" -c max_connections=300 -c autovacuum=off
password=$(cat "$work/pw")
port=$PG_PORT

export TILL_TEST_PGHOST=127.0.0.1 TILL_TEST_PGPORT=$port TILL_TEST_PGUSER=till TILL_TEST_PGPASSWORD=$password
export TILL_TEST_CACHE="$work/cache"
mkdir -p "$TILL_TEST_CACHE"

if [ "$sanitize" = 1 ]; then
  # intercept_tls_get_addr=0: this runtime's record of the threads' dynamic TLS goes wrong once an
  # image plugin's library is loaded (glibc 2.36), and the leak check at exit then crashes in its
  # own tracer ("Tracer caught signal 11") instead of checking; without the record it checks.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
fi
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout "$timeout" "$@"
