#!/bin/sh
# Installs what is missing, then builds and runs every test twice: a Release build, and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=$(nproc)
"$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" -j "$JOBS"
(cd "$ROOT/build" && ctest --output-on-failure -j "$JOBS")

cmake -S "$ROOT" -B "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DGRIDORA_SANITIZE=ON
cmake --build "$ROOT/build-sanitize" -j "$JOBS"
(cd "$ROOT/build-sanitize" && ctest --output-on-failure -j "$JOBS")
