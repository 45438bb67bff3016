#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need, and the one locale
# with a decimal comma that the tests use to show that the process locale changes nothing; does nothing
# when all of it is present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libcrypt-dev libexpat1-dev libcairo2-dev libfontconfig-dev
  postgresql libpq-dev openssl
  python3 python3-xlrd python3-lxml gnumeric libxml2-utils poppler-utils fonts-dejavu-core locales
)
# The fuzz harnesses (scripts/fuzz.sh) need clang and its libFuzzer; the main build does not.
[ "${1:-}" = "--fuzz" ] && packages+=(clang-14 libclang-rt-14-dev)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
