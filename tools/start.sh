#!/usr/bin/env bash
# Installs what is missing, builds the reader and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTXT_BUILD_TESTS=OFF -DTXT_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target txtreader
exec "$root/build/app/txtreader"
