#!/usr/bin/env bash
# Sets up, builds and runs every test in the optimised build/ (the one the run command and the
# benchmarks use) and, with TILL_SANITIZE=1, a second time in build-asan/, where everything is built
# with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer and the first report of
# either ends its test program, which fails the test. The runs go against SQLite and a throw-away
# PostgreSQL cluster on 127.0.0.1 with password authentication that the script starts and stops
# itself.
#
# TILL_JOBS: how many compilers and test programs run at once (default: one per processor).
# Arguments are passed to both ctest runs (e.g. -R <regex>).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=${TILL_JOBS:-$(nproc)}
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if command -v ccache >/dev/null; then configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build "${configure[@]}" >/dev/null
cmake --build build -j "$jobs"
sanitize=${TILL_SANITIZE:-0}
if [ "$sanitize" = 1 ]; then
  cmake -S . -B build-asan "${configure[@]}" -DTILL_SANITIZE=ON -DTILL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
fi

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

ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 "$@"

[ "$sanitize" = 1 ] || exit 0

# intercept_tls_get_addr=0: this runtime's record of the threads' dynamic TLS goes wrong once an
# image plugin's library is loaded (glibc 2.36), and the leak check at exit then crashes in its
# own tracer ("Tracer caught signal 11") instead of checking; without the record it checks.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 1200 "$@"
