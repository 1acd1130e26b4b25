#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it, all as the user who runs this
# script: only the installation of missing packages asks for root (install-deps.sh).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHW_BUILD_TESTS=OFF -DHW_BUILD_BENCHMARKS=OFF
cmake --build "$top/build/release" --target Zandrel-Hushwave
exec "$top/build/release/Zandrel-Hushwave"
