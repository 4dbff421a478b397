#!/bin/sh
# Builds the libFuzzer targets with clang and runs them side by side.
#   bench/fuzz.sh SECONDS [TARGET...]
# Every target (tests/fuzz/*_fuzz.cpp, or the ones named) runs SECONDS seconds
# with its own corpus under .fuzz/<target>/, seeded from the page scripts and
# pages in tests/data and data/ and from tests/fuzz/seeds/<target>/. Findings
# land in .fuzz/<target>/artifacts/. Exits non-zero when any target crashed,
# hung, leaked or reported a sanitizer error.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
work=$root/.fuzz
jobs=${FUZZ_BUILD_JOBS:-6}
mkdir -p "$work"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTICKORA_FUZZ=ON -DTICKORA_UI=OFF -DTICKORA_BENCH=OFF >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    exit 1
}

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$root/tests/fuzz" && ls *_fuzz.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
if [ -z "$targets" ]; then
    echo "no fuzz targets" >&2
    exit 1
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets

mkdir -p "$work"
pids=""
for t in $targets; do
    dir=$work/$t
    mkdir -p "$dir/corpus" "$dir/artifacts"
    rm -f "$dir/exit"
    for src in "$root/tests/data" "$root/data"; do
        [ -d "$src" ] || continue
        find "$src" -type f \( -name '*.tsd' -o -name '*.htm' -o -name '*.html' -o -name '*.txt' \
            -o -name '*.csv' -o -name '*.xml' -o -name '*.tkl' -o -name '*.page' \) -size -256k \
            -exec cp -n {} "$dir/corpus/" \; 2>/dev/null || true
    done
    if [ -d "$root/tests/fuzz/seeds/$t" ]; then
        cp -n "$root/tests/fuzz/seeds/$t"/* "$dir/corpus/" 2>/dev/null || true
    fi
    echo "fuzz: $t for ${seconds}s, log $dir/log.txt"
    (
        cd "$dir"
        "$build/bin/$t" -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log.txt" 2>&1
        echo $? >"$dir/exit"
    ) &
    pids="$pids $!"
done
# shellcheck disable=SC2086
wait $pids

status=0
for t in $targets; do
    dir=$work/$t
    code=$(cat "$dir/exit" 2>/dev/null || echo 1)
    found=$(grep -c -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|==[0-9]+==ERROR' \
        "$dir/log.txt" || true)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]*' "$dir/log.txt" | tail -1 || true)
    if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then
        echo "fuzz: $t FAILED (exit $code, $found reports; see $dir/log.txt and $dir/artifacts/)"
        status=1
    else
        echo "fuzz: $t ok: $runs runs, $cov, no crash, hang, leak or sanitizer report"
    fi
done
exit $status
