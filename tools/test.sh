#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit and
# end-to-end tests, then the unit tests again built with ASan+UBSan.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
[ "${HW_SKIP_INSTALL:-0}" = 1 ] || bash "$top/tools/install-deps.sh"
jobs="$(nproc)"
export CCACHE_BASEDIR="$top"

cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build "$top/build/test" -j "$jobs"
(cd "$top/build/test" && ctest --output-on-failure -j "$jobs" --timeout 600)

# Sanitizer reports abort the test, so a report fails the run.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S "$top" -B "$top/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHW_SANITIZE=address \
      -DHW_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build "$top/build/asan" -j "$jobs"
(cd "$top/build/asan" && ctest --output-on-failure -j "$jobs" -L unit --timeout 900)
