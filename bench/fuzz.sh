#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs them side by side.
#
#   bench/fuzz.sh SECONDS [TARGET...]
#
# Every target (tests/fuzz/*_fuzz.cpp, or the ones named) runs SECONDS seconds,
# each with -timeout=10 (an input that takes longer counts as a hang) and
# -rss_limit_mb=2048; leaks are reported by LeakSanitizer at the end of each
# input. Seeds: tests/fuzz/seeds/<target>/ (pages saved from the market
# simulator), the fixtures under tests/data/ and the shipped files in data/,
# and the corpus that earlier runs grew (.fuzz/corpus/<target>/).
#
# Each invocation works in its own directory .fuzz/run-<time>-<pid>/ with
# copies of the executables, so that runs may overlap: the build itself is
# serialised by a lock on the build directory, and the shared corpus is
# updated under a lock of its own. Findings land in <run>/<target>/artifacts/.
# Prints one line per target (seconds, executions, findings) and exits
# non-zero when any target crashed, hung, leaked or reported a sanitizer error.
#
# Environment:
#   FUZZ_BUILD_DIR   build directory (default: build-fuzz in the source tree)
#   FUZZ_WORK_DIR    where runs and the shared corpus live (default: .fuzz)
#   FUZZ_PARALLEL    targets running at once (default: all of them)
#   FUZZ_BUILD_JOBS  compile jobs (default 6)
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
work=${FUZZ_WORK_DIR:-$root/.fuzz}
jobs=${FUZZ_BUILD_JOBS:-6}
mkdir -p "$work/corpus"
work=$(cd "$work" && pwd)
run=$work/run-$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$run/bin"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cd "$root/tests/fuzz" && ls ./*_fuzz.cpp 2>/dev/null | sed 's|^\./||; s/\.cpp$//')
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets" >&2
    exit 1
fi
parallel=${FUZZ_PARALLEL:-${#targets[@]}}

# Configure and build under the build directory's lock; then copy what runs,
# so that a later build cannot change the executables under a running fuzzer.
mkdir -p "$build"
(
    flock 9
    if ! CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTICKORA_FUZZ=ON -DTICKORA_UI=OFF -DTICKORA_BENCH=OFF >"$run/configure.log" 2>&1; then
        cat "$run/configure.log" >&2
        exit 1
    fi
    # tickora_data: the shipped scripts beside the executables (shippedscripts_fuzz reads them).
    cmake --build "$build" -j "$jobs" --target tickora_data "${targets[@]}" >"$run/build.log" 2>&1 || {
        tail -50 "$run/build.log" >&2
        exit 1
    }
    for t in "${targets[@]}"; do
        cp "$build/bin/$t" "$run/bin/"
    done
    cp "$build/bin/"*.tsd "$build/bin/Settings.ini" "$run/bin/" 2>/dev/null || true
) 9>"$build/.fuzz.lock"

supp=$root/tests/sanitizers
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:allocator_may_return_null=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# The starting corpus of one target, in its run directory.
seed() {
    local t=$1 dir=$2
    mkdir -p "$dir/corpus" "$dir/artifacts"
    for src in "$root/tests/data" "$root/data"; do
        [ -d "$src" ] || continue
        find "$src" -type f \( -name '*.tsd' -o -name '*.htm' -o -name '*.html' -o -name '*.txt' \
            -o -name '*.csv' -o -name '*.xml' -o -name '*.tkl' -o -name '*.page' \) -size -256k \
            -exec cp -n {} "$dir/corpus/" \; 2>/dev/null || true
    done
    if [ -d "$root/tests/fuzz/seeds/$t" ]; then
        cp -n "$root/tests/fuzz/seeds/$t"/* "$dir/corpus/" 2>/dev/null || true
    fi
    if [ -d "$work/corpus/$t" ]; then
        (
            flock -s 8
            cp -n "$work/corpus/$t"/* "$dir/corpus/" 2>/dev/null || true
        ) 8>"$work/corpus/.lock"
    fi
}

fuzz_one() {
    local t=$1 dir=$run/$1
    seed "$t" "$dir"
    local start end code
    start=$(date +%s)
    set +e
    (cd "$dir" && "$run/bin/$t" -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log.txt" 2>&1)
    code=$?
    set -e
    end=$(date +%s)
    echo "$code" >"$dir/exit"
    echo $((end - start)) >"$dir/seconds"
    # What this run learnt goes into the shared corpus (files are named by their hash).
    (
        flock 8
        mkdir -p "$work/corpus/$t"
        cp -n "$dir/corpus"/* "$work/corpus/$t/" 2>/dev/null || true
    ) 8>"$work/corpus/.lock"
}

echo "fuzz: ${targets[*]} for ${seconds}s each, $parallel at once, in $run"
running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$t" &
    running=$((running + 1))
done
wait || true

status=0
printf '%-22s %8s %12s %8s %6s %6s %8s  %s\n' target seconds executions crashes hangs leaks reports result
for t in "${targets[@]}"; do
    dir=$run/$t
    log=$dir/log.txt
    code=$(cat "$dir/exit" 2>/dev/null || echo 1)
    secs=$(cat "$dir/seconds" 2>/dev/null || echo '?')
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | grep -o '[0-9]*$' || true)
    [ -n "$execs" ] || execs='?'
    crashes=$(grep -c -E 'ERROR: libFuzzer: (deadly signal|out-of-memory|fuzz target exited)|ERROR: AddressSanitizer' \
        "$log" 2>/dev/null || true)
    hangs=$(grep -c 'ERROR: libFuzzer: timeout' "$log" 2>/dev/null || true)
    leaks=$(grep -c 'ERROR: LeakSanitizer' "$log" 2>/dev/null || true)
    ubsan=$(grep -c 'runtime error:' "$log" 2>/dev/null || true)
    result=ok
    if [ "$code" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ] || [ "$leaks" -ne 0 ] || [ "$ubsan" -ne 0 ]; then
        result="FAILED (exit $code; $log, $dir/artifacts/)"
        status=1
    fi
    printf '%-22s %8s %12s %8s %6s %6s %8s  %s\n' "$t" "$secs" "$execs" "$crashes" "$hangs" "$leaks" "$ubsan" "$result"
done
exit $status
