#!/usr/bin/env bash
# Tickora's one entry point: installs what is missing, builds, and then runs
# the program (run), the whole test suite (test) or the Debian package (package).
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
  qt6-translations-l10n libqt6sql6-sqlite libsqlite3-dev
  curl xvfb xauth dbus python3-lxml faketime
  dpkg-dev lintian appstream desktop-file-utils man-db groff-base scdoc librsvg2-bin
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installiert wird: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$(jobs)"
}

# What the program and the demo need: the window, the tools and the data
# beside them; not the tests and benchmarks (test builds those).
RUN_TARGETS=(tickora tickora-update tickora-market tsdrun tickora_data)

cmd_run() {
  install_missing
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$ROOT/build" -j "$(jobs)" --target "${RUN_TARGETS[@]}"
  exec "$ROOT/tools/demo.sh" "$ROOT/build/bin"
}

run_ctest() { # run_ctest DIR
  ctest --test-dir "$1" --output-on-failure -j "$(jobs)" --timeout 600
}

# The test builds treat every compiler warning as an error: the build is clean.
test_build() { # test_build DIR [cmake options...]
  local dir=$1; shift
  build "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}

cmd_test() {
  install_missing
  echo "== Release-Build und alle Tests"
  test_build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
  run_ctest "$ROOT/build"

  echo "== Die Fuzz-Ziele übersetzen (nur übersetzen; laufen lässt sie bench/fuzz.sh)"
  cmake --build "$ROOT/build" -j "$(jobs)" --target fuzz_sources

  echo "== Alle Tests noch einmal unter AddressSanitizer und UndefinedBehaviorSanitizer"
  test_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" -DTICKORA_SANITIZE=ON -DTICKORA_BENCH=OFF
  ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp print_suppressions=0" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$ROOT/tests/sanitizers/ubsan.supp" \
    run_ctest "$ROOT/build-asan"

  echo "== Die Belastungstests der Threads unter ThreadSanitizer"
  test_build "$ROOT/build-tsan" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" -DTICKORA_TSAN=ON -DTICKORA_UI=OFF -DTICKORA_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/sanitizers/tsan.supp" \
    run_ctest "$ROOT/build-tsan"
}

# The Release tree's binaries go into build/pkg/tickora_VERSION_ARCH.deb.
cmd_package() {
  install_missing
  build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
  rm -f "$ROOT"/build/pkg/tickora_*.deb
  (cd "$ROOT/build" && cpack -G DEB)
  local deb
  deb=$(ls "$ROOT"/build/pkg/tickora_*.deb)
  echo "== $deb"
  dpkg-deb --info "$deb"
  echo "== lintian"
  lintian "$deb" && echo "lintian: keine Fehler"
}

case "${1:-}" in
  run) cmd_run ;;
  test) cmd_test ;;
  package) cmd_package ;;
  *) echo "Aufruf: $0 run|test|package" >&2; exit 2 ;;
esac
