#!/usr/bin/env bash
# Installs every Debian package the build, the run and the tests need; skips what is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev libpq-dev
  libsodium-dev libxlsxwriter-dev libfreexl-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql postgresql-contrib
  fonts-wqy-microhei espeak-ng sox
  cups-client jq
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
