#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/run-fuzzers.sh [seconds per target] [target ...]
# New inputs collect in out/fuzz/<target>/ (seeded from fuzz/corpus/<target>/); crashes are written
# to out/fuzz/crashes/. Copy a crashing input into fuzz/corpus/<target>/ once it is fixed, so that
# the test suite replays it for ever after.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_PER_TARGET=${1:-1200}
[ $# -gt 0 ] && shift
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DGRIDORA_FUZZ=ON -DGRIDORA_BENCHMARKS=OFF
TARGETS=${*:-$(cd "$ROOT/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')}
mkdir -p "$ROOT/out/fuzz/crashes"
for target in $TARGETS; do
    cmake --build "$ROOT/build-fuzz" --target "fuzz_$target" -j "$(nproc)"
    work="$ROOT/out/fuzz/$target"
    mkdir -p "$work"
    seeds="$ROOT/fuzz/corpus/$target"
    extra=""
    if [ "$target" = xlsx_open ]; then
        # Whole files, the same seeds as the reader's own target.
        seeds="$ROOT/fuzz/corpus/xlsx"
    fi
    if [ "$target" = xlsx ] || [ "$target" = xlsx_open ]; then
        extra="$ROOT/tests/data/xlsx"
    fi
    if [ "$target" = xls ]; then
        extra="$ROOT/tests/data/xls"
    fi
    dict=""
    if [ -f "$ROOT/fuzz/$target.dict" ]; then
        dict="-dict=$ROOT/fuzz/$target.dict"
    fi
    echo "== $target for $SECONDS_PER_TARGET s"
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" "$ROOT/build-fuzz/fuzz/fuzz_$target" "$work" "$seeds" $extra \
        $dict -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=4096 -detect_leaks=0 \
        -artifact_prefix="$ROOT/out/fuzz/crashes/$target-" -print_final_stats=1 || true
done
