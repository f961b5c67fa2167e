#!/usr/bin/env bash
# Sets up, builds and starts the till on a demo SQLite account set in a data root of its own
# (demo-home/ in the checkout, or $TILL_DEMO_HOME).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
home="${TILL_DEMO_HOME:-$PWD/demo-home}"
exec build/app/till --home "$home" --demo "$@"
