#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a normal build
# (gcc) and a build under AddressSanitizer + UndefinedBehaviorSanitizer with
# LeakSanitizer on (clang), which also builds and runs the fuzz targets.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "=== normal build ==="
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --test-dir build/default -j "$jobs" --output-on-failure

echo "=== sanitizer build (ASan + UBSan + LSan) ==="
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
source scripts/sanitizer-env.sh
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure
