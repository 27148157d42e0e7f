#!/usr/bin/env bash
# Times a whole download through the window (window_run, offscreen: the chapter list, then
# "下载章节内容", merge included) beside lorvane-cli on the same generated book served by nginx on
# 127.0.0.1, in alternating pairs (each goes first in every other pair). The books are those of
# site_bench.sh: dense9 (2,000 chapters of about 9 KB) and dense3 (10,000 of about 3 KB).
#
#   bash bench/ui/window_vs_cli.sh [path/to/lorvane-cli] [path/to/window_run]
#
# Environment: PAIRS (default 5), BOOKS (default "dense9 dense3"). Reported per book: the median
# seconds of each, the median of the pairs' ratios (the window's time over lorvane-cli's, pair by
# pair) and each one's peak memory. lorvane-cli's time is its whole run; the window's is from the
# click on "获取章节标题" to the end of the run; the click comes once the window has settled (see
# window_run.cpp), so the window's start-up is left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=$(realpath "${1:-$root/build/src/app/lorvane-cli}")
window=$(realpath "${2:-$root/build/bench/ui/window_run}")
pairs=${PAIRS:-5}
books=${BOOKS:-"dense9 dense3"}
for tool in "$cli" "$window"; do
  if [ ! -x "$tool" ]; then
    echo "$tool not found; build it first (cmake --build build --target lorvane-cli window_run)" >&2
    exit 1
  fi
done
if ! command -v nginx >/dev/null || ! command -v python3 >/dev/null; then
  bash "$root/scripts/install-deps.sh"
fi

source "$root/bench/local_site.sh"
source "$root/bench/book_pages.sh"
open_workspace window-vs-cli
write_pieces
declare -A chapters_of=([dense9]=2000 [dense3]=10000)
declare -A paragraphs_of=([dense9]=52 [dense3]=16)
echo "Generating the books..." >&2
for book in $books; do
  make_book "$book" "${chapters_of[$book]}" "${paragraphs_of[$book]}" dense
done
start_nginx "/${books%% *}/index.html"
write_rules "$work/rules.xml"

# run TOOL BOOK OUT: TOOL downloads BOOK into the new folder OUT; prints its seconds and peak KB,
# and checks that every chapter and the book were written.
run() {
  prepare_run "$3"
  local address="http://127.0.0.1:$port/$2/index.html" seconds
  if [ "$1" = "$cli" ]; then
    (cd "$3" && python3 "$root/bench/timed.py" "$3.time" "$cli" --quiet "$address" >/dev/null)
    seconds=$(awk '{ print $1 }' "$3.time")
  else
    seconds=$(cd "$3" && python3 "$root/bench/timed.py" "$3.time" env QT_QPA_PLATFORM=offscreen \
      "$window" "$address" 2>/dev/null)
  fi
  check_book "$3" "${chapters_of[$2]}" "$1" || exit 1
  echo "$seconds $(awk '{ print $4 }' "$3.time")"
}

printf '%-7s %9s %9s %8s %10s %10s\n' book "cli s" "window s" ratio "cli peak" "win peak"
for book in $books; do
  : >"$work/pairs.txt"
  for pair in $(seq 1 "$pairs"); do
    if [ $((pair % 2)) -eq 1 ]; then
      c=$(run "$cli" "$book" "$work/cli-$book-$pair")
      w=$(run "$window" "$book" "$work/window-$book-$pair")
    else
      w=$(run "$window" "$book" "$work/window-$book-$pair")
      c=$(run "$cli" "$book" "$work/cli-$book-$pair")
    fi
    echo "$c $w" >>"$work/pairs.txt"  # cli seconds, cli peak, window seconds, window peak
  done
  printf '%-7s %9.3f %9.3f %7.2fx %7.1f MB %7.1f MB\n' "$book" \
    "$(awk '{ print $1 }' "$work/pairs.txt" | median)" \
    "$(awk '{ print $3 }' "$work/pairs.txt" | median)" \
    "$(awk '{ print $3 / $1 }' "$work/pairs.txt" | median)" \
    "$(awk '{ print $2 / 1024 }' "$work/pairs.txt" | sort -g | tail -1)" \
    "$(awk '{ print $4 / 1024 }' "$work/pairs.txt" | sort -g | tail -1)"
done
echo "ratio: the window's seconds over lorvane-cli's, the median of the pairs" >&2
