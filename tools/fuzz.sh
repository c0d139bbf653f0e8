#!/usr/bin/env bash
# Builds the core's fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz, replays
# every saved crash input and seed, and fuzzes each target for SECONDS (default 30).
#   bash tools/fuzz.sh [SECONDS] [ctest arguments, e.g. -R fuzz_http]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTXT_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$root/build-fuzz" -j "$(nproc)"
cd "$root/build-fuzz"
TXT_FUZZ_SECONDS=$seconds ctest --output-on-failure -j "$(nproc)" "$@"
