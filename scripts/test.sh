#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test, then makes the Debian
# package and checks it with lintian; then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), the concurrency tests under ThreadSanitizer, and every fuzz
# target over its seed corpus and for a minute of new inputs. Each step's time is printed.
# Sanitizer builds leave the benchmarks out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

step() {
  local name=$1
  shift
  local start=$SECONDS
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

configure() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_WERROR=ON \
    -DLORVANE_TSAN=OFF -DLORVANE_ASAN=OFF -DLORVANE_FUZZ=OFF -DLORVANE_HARDENING=ON "$@" >/dev/null
}

package() {
  # The package from the same build; lintian's errors fail, its warnings are shown.
  rm -f build/lorvane_*.deb
  (cd build && cpack -G DEB >/dev/null)
  lintian --fail-on error build/lorvane_*.deb
}

bash scripts/install-deps.sh

step "build" configure build -DLORVANE_GUI=ON -DLORVANE_BENCH=ON
step "build" cmake --build build -j2
step "tests" env QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
step "package" package

# Leaks are looked for; those inside fontconfig, Qt and Qt WebEngine are theirs, listed in the
# suppression file. Any undefined behaviour ends the test like a memory error.
step "AddressSanitizer build" configure build-asan -DCMAKE_CXX_COMPILER=clang++-14 \
  -DLORVANE_ASAN=ON -DLORVANE_GUI=ON -DLORVANE_BENCH=OFF
step "AddressSanitizer build" cmake --build build-asan -j2
step "AddressSanitizer tests" env QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j2

# The crash tests start and kill hundreds of processes to check files, not threads; each start
# under ThreadSanitizer costs half a second, so they run in the passes above only.
step "ThreadSanitizer build" configure build-tsan -DLORVANE_TSAN=ON -DLORVANE_GUI=OFF \
  -DLORVANE_BENCH=OFF
step "ThreadSanitizer build" cmake --build build-tsan -j2
step "ThreadSanitizer tests" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -L concurrency -E CliCrashTest.KilledRuns

step "fuzz build" configure build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DLORVANE_FUZZ=ON \
  -DLORVANE_GUI=OFF -DLORVANE_BENCH=OFF
step "fuzz build" cmake --build build-fuzz -j2 --target fuzzers
step "fuzzing" bash scripts/fuzz.sh build-fuzz 60
