#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, widget and
# end-to-end tests, then the core tests again under AddressSanitizer and UBSan, then the fuzz
# targets for a short time each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
jobs=$(nproc)
# ccache, where the machine has it, makes a second run cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$root/build" -j "$jobs"

# Services the tests use: a virtual X server for the end-to-end tests.
source "$root/tools/test-services.sh"
start_test_services
trap stop_test_services EXIT

status=0
(cd "$root/build" && ctest --output-on-failure -j "$jobs") || status=1

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTXT_CORE_ONLY=ON -DTXT_SANITIZE=ON \
  -DTXT_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs") || status=1

# The fuzz targets (clang, libFuzzer): every saved crash input, then each target for 30 s.
bash "$root/tools/fuzz.sh" 30 || status=1
exit $status
