#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test, then makes the Debian
# package and checks it with lintian; the concurrency tests run again under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_WERROR=ON \
  -DLORVANE_GUI=ON -DLORVANE_BENCH=ON -DLORVANE_TSAN=OFF -DLORVANE_HARDENING=ON >/dev/null
cmake --build build -j2
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2

# The package from the same build; lintian's errors fail, its warnings are shown.
rm -f build/lorvane_*.deb
(cd build && cpack -G DEB >/dev/null)
lintian --fail-on error build/lorvane_*.deb

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_WERROR=ON \
  -DLORVANE_TSAN=ON -DLORVANE_GUI=OFF -DLORVANE_BENCH=OFF >/dev/null
cmake --build build-tsan -j2
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -L concurrency
