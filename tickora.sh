#!/usr/bin/env bash
# Tickora's one entry point: installs what is missing, builds, and then runs
# the program (run) or the whole test suite (test).
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Every Debian package that the build, the tests and the tools need.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libcurl4-openssl-dev libpugixml-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  curl xvfb xauth
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

cmd_run() {
  install_missing
  build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
  exec "$ROOT/tools/demo.sh" "$ROOT/build/bin"
}

cmd_test() {
  install_missing
  build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
  ctest --test-dir "$ROOT/build" --output-on-failure -j "$(jobs)" --timeout 600
  if [ -x "$ROOT/tools/test-extra.sh" ]; then
    "$ROOT/tools/test-extra.sh" "$ROOT"
  fi
}

case "${1:-}" in
  run) cmd_run ;;
  test) cmd_test ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
