#!/bin/sh
# Installs what is missing, builds Gridora in Release and starts it.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" --target gridora -j "$(nproc)"
exec "$ROOT/build/gridora"
