#!/usr/bin/env bash
# Installs what is missing, builds the project twice (Release, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both builds; then builds the
# Windows tree with mingw-w64 and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libgmock-dev \
  g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev wine wine64

jobs=$(nproc)
# The build a user makes (Release), and one with the sanitizers; here warnings are errors.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT_SANITIZE=ON -DKT_BENCH=OFF -DKT_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-windows -j "$jobs"

status=0
echo "== tests (plain build)"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
echo "== tests (sanitizer build)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
echo "== tests (Windows build, under Wine)"
scripts/wine-ctest.sh build-windows -j "$jobs" || status=1
exit $status
