#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors and runs every test, then makes the Debian
# package and checks it with lintian; then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), the concurrency tests under ThreadSanitizer, and every fuzz
# target over its seed corpus and for a minute of new inputs drawn from a fixed seed. Sanitizer
# builds leave the benchmarks out.
#
# A failing step does not end the script: every step runs whose build succeeded, and the end lists
# each step with its time and outcome. The exit status is 1 when any step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

declare -A outcome=()
summary=()

# step NAME NEEDS COMMAND...: runs COMMAND as the step NAME, unless NEEDS (a step's name, or "-")
# did not pass. Functions run as a step chain their commands with &&, since a command that fails
# inside a condition does not end the script.
step() {
  local name=$1 needs=$2
  shift 2
  if [ "$needs" != - ] && [ "${outcome[$needs]:-}" != passed ]; then
    outcome[$name]="not run"
    summary+=("$(printf '%-26s %7s  not run (%s did not pass)' "$name" - "$needs")")
    echo "== $name: not run, $needs did not pass"
    return 0
  fi
  local start=$SECONDS status=0
  "$@" || status=$?
  local seconds=$((SECONDS - start)) verdict=passed
  [ "$status" = 0 ] || verdict="FAILED (status $status)"
  outcome[$name]=${verdict%% *}
  summary+=("$(printf '%-26s %5d s  %s' "$name" "$seconds" "$verdict")")
  echo "== $name: $seconds s, $verdict"
}

# build FOLDER TARGET [CMAKE OPTION]...: configures FOLDER and builds TARGET in it.
build() {
  local folder=$1 target=$2
  shift 2
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_WERROR=ON \
    -DLORVANE_TSAN=OFF -DLORVANE_ASAN=OFF -DLORVANE_FUZZ=OFF -DLORVANE_HARDENING=ON "$@" \
    >/dev/null &&
    cmake --build "$folder" -j2 --target "$target"
}

package() {
  # The package from the same build; lintian's errors fail, its warnings are shown.
  rm -f build/lorvane_*.deb &&
    (cd build && cpack -G DEB >/dev/null) &&
    lintian --fail-on error build/lorvane_*.deb &&
    check_recommends build/lorvane_*.deb
}

check_recommends() {
  # The window's dialogs and edit-box menus read in Chinese only with Qt's translations.
  local recommends
  recommends=$(dpkg-deb -f "$1" Recommends) &&
    [[ $recommends == *qt6-translations-l10n* ]] ||
    { echo "the package does not recommend qt6-translations-l10n: '$recommends'" >&2 && false; }
}

bash scripts/install-deps.sh

step "build" - build build all -DLORVANE_GUI=ON -DLORVANE_BENCH=ON
step "tests" "build" env QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
step "package" "build" package

# Leaks are looked for; those inside fontconfig, Qt and Qt WebEngine are theirs, listed in the
# suppression file. Any undefined behaviour ends the test like a memory error.
step "AddressSanitizer build" - build build-asan all -DCMAKE_CXX_COMPILER=clang++-14 \
  -DLORVANE_ASAN=ON -DLORVANE_GUI=ON -DLORVANE_BENCH=OFF
step "AddressSanitizer tests" "AddressSanitizer build" env QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j2

# The crash tests start and kill hundreds of processes to check files, not threads; each start
# under ThreadSanitizer costs half a second, so they run in the passes above only.
step "ThreadSanitizer build" - build build-tsan all -DLORVANE_TSAN=ON -DLORVANE_GUI=OFF \
  -DLORVANE_BENCH=OFF
step "ThreadSanitizer tests" "ThreadSanitizer build" \
  env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -L concurrency -E CliCrashTest.KilledRuns

step "fuzz build" - build build-fuzz fuzzers -DCMAKE_CXX_COMPILER=clang++-14 -DLORVANE_FUZZ=ON \
  -DLORVANE_GUI=OFF -DLORVANE_BENCH=OFF
step "fuzzing" "fuzz build" env FUZZ_SEED=1 bash scripts/fuzz.sh build-fuzz 60

echo
echo "== Steps:"
printf '   %s\n' "${summary[@]}"
for name in "${!outcome[@]}"; do
  if [ "${outcome[$name]}" != passed ]; then
    echo "== Some steps failed or did not run." >&2
    exit 1
  fi
done
echo "== Every step passed."
