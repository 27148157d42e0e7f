#!/usr/bin/env bash
# Pages per second of fetch_bench (20 threads, PageFetch + DecodePageText per page) beside
# curl --parallel --parallel-max 20, both fetching the same 2,000 pages of 9 KB (UTF-8 chapter
# text) from one nginx on 127.0.0.1, in the same run. The target is at least 0.8 times curl's rate.
#
#   bash bench/core/web/fetch_vs_curl.sh [path/to/fetch_bench]
#
# Environment: PAGES (default 2000), REPEAT (default 3) alternating runs of each; the best counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bench=$(realpath "${1:-$root/build/bench/core/web/fetch_bench}")
pages=${PAGES:-2000}
repeat=${REPEAT:-3}
[ -x "$bench" ] || { echo "fetch_bench not found at $bench; build the fetch_bench target" >&2; exit 1; }

source "$root/bench/local_site.sh"
open_workspace fetch-bench

# Pages of 9,216 bytes: markup around paragraphs of Chinese text, padded with spaces.
LC_ALL=C awk -v folder="$work/site" -v pages="$pages" 'BEGIN {
  text = "&nbsp;&nbsp;天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶一步一步往上走。<br /><br />\n"
  for (n = 1; n <= pages; ++n) {
    page = "<html><head><meta charset=\"utf-8\"><title>第" n "章</title></head><body><div id=\"content\">\n"
    while (length(page) < 9000) page = page text
    page = page "</div></body></html>\n"
    while (length(page) < 9216) page = page " "
    printf "%s", page > (folder "/" n ".html")
    close(folder "/" n ".html")
  }
}'
start_nginx /1.html

seq 1 "$pages" | sed "s|.*|http://127.0.0.1:$port/&.html|" >"$work/addresses.txt"
now() { date +%s.%N; }
best() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }

best_curl=""
best_fetch=""
for _ in $(seq 1 "$repeat"); do
  start=$(now)
  curl --parallel --parallel-max 20 -sS --no-progress-meter -o /dev/null -w '%{http_code}\n' \
    "http://127.0.0.1:$port/[1-$pages].html" >"$work/codes.txt"
  took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }')
  best_curl=$(best "$took" "$best_curl")
  fetched=$(grep -c '^200$' "$work/codes.txt" || true)
  [ "$fetched" -eq "$pages" ] || { echo "curl fetched $fetched of $pages pages" >&2; exit 1; }

  start=$(now)
  "$bench" "$work/addresses.txt" 20 >"$work/fetch.txt" || { cat "$work/fetch.txt" >&2; exit 1; }
  took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }')
  best_fetch=$(best "$took" "$best_fetch")
done
awk -v n="$pages" -v c="$best_curl" -v f="$best_fetch" 'BEGIN {
  printf "%-28s %8s %10s %10s\n", "", "pages", "seconds", "pages/s"
  printf "%-28s %8d %10.3f %10.0f\n", "curl --parallel-max 20", n, c, n / c
  printf "%-28s %8d %10.3f %10.0f\n", "PageFetch+DecodePageText x20", n, f, n / f
  printf "ratio (fetch / curl): %.2f (target 0.80)\n", c / f
}'
