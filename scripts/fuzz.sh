#!/usr/bin/env bash
# Runs every fuzz target of a LORVANE_FUZZ build: first over its committed seed corpus (each input
# once), then for SECONDS seconds of fresh inputs, starting from the seeds. Whatever a target finds
# is kept in BUILD/fuzz-findings/ and fails the script.
#   bash scripts/fuzz.sh [BUILD] [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${2:-60}
shift $(($# > 2 ? 2 : $#))

findings="$build/fuzz-findings"
mkdir -p "$findings"
mapfile -t sources < <(cd "$root" && find fuzz -name '*_fuzz.cpp' | sort)
for source in "${sources[@]}"; do
  folder=$(dirname "$source")
  target=$(basename "$source" .cpp)
  if [ $# -gt 0 ] && [[ ! " $* " == *" $target "* ]]; then continue; fi
  binary="$build/$folder/$target"
  seeds="$root/$folder/${target}_corpus"
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/$target-")
  [ -f "$root/$folder/$target.dict" ] && options+=(-dict="$root/$folder/$target.dict")

  echo "== $target: replaying $(ls "$seeds" | wc -l) seeds"
  "$binary" "${options[@]}" -runs=0 "$seeds" >"$findings/$target.replay.log" 2>&1 || {
    tail -n 40 "$findings/$target.replay.log"
    echo "== $target fails on a seed" >&2
    exit 1
  }

  echo "== $target: fuzzing for $seconds s"
  corpus=$(mktemp -d)
  status=0
  "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$seeds" \
    >"$findings/$target.log" 2>&1 || status=$?
  rm -rf "$corpus"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov: .*ft:' "$findings/$target.log" |
    tail -n 3
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$findings/$target.log"
    echo "== $target found a fault; the input is in $findings/" >&2
    exit 1
  fi
done
