#!/usr/bin/env bash
# Times lorvane-cli on two generated books served by nginx on 127.0.0.1, beside curl fetching the
# same chapter pages in parallel (20 at a time) to disk, in the same run:
#   - 2,000 chapters of about 9 KB each, GBK;
#   - 10,000 chapters of about 3 KB each, GBK (lorvane-cli's peak memory is measured on this one).
# lorvane-cli's time includes the chapter list, cleaning, saving and merging the book.
#
#   bash bench/core/download/site_bench.sh [path/to/lorvane-cli] [path/to/reference/lorvane-cli]
#
# Environment: REPEAT (default 2) runs of each tool per book, the fastest counts. Given a reference
# lorvane-cli (an earlier build), each run also times it, the two taking turns to go first, and the
# medians of both and their ratio are printed after the table.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cli=$(realpath "${1:-$root/build/src/app/lorvane-cli}")
reference=${2:+$(realpath "$2")}
repeat=${REPEAT:-2}
if [ ! -x "$cli" ]; then
  echo "lorvane-cli not found at $cli; build it first (cmake --build build --target lorvane-cli)" >&2
  exit 1
fi
if ! command -v nginx >/dev/null || [ ! -x /usr/bin/time ] || ! command -v curl >/dev/null; then
  bash "$root/scripts/install-deps.sh"
fi

source "$root/bench/local_site.sh"
open_workspace site-bench

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# The GBK pieces of the generated pages, one per line, for awk to read byte for byte.
{
  gbk "第"; echo
  gbk "章"; echo
  gbk "　　天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶一步一步往上走，心里想着师父临行前说过的话，不知不觉已到了半山腰的小亭子里。"; echo
  gbk "书名测试"; echo
  gbk "作者："; echo
  gbk "某人"; echo
  gbk "风起云涌"; echo
} >"$work/pieces.txt"

# make_book FOLDER CHAPTERS PARAGRAPHS: the chapter-list page index.html and the chapter pages.
make_book() {
  local folder="$work/site/$1"
  mkdir -p "$folder"
  LC_ALL=C awk -v folder="$folder" -v chapters="$2" -v paragraphs="$3" -v pieces="$work/pieces.txt" '
    BEGIN {
      getline di < pieces; getline zhang < pieces; getline text < pieces
      getline title < pieces; getline authorLabel < pieces; getline author < pieces
      getline name < pieces
      body = ""
      for (p = 0; p < paragraphs; ++p) body = body "&nbsp;&nbsp;&nbsp;&nbsp;" text "<br /><br />\n"
      list = folder "/index.html"
      printf "<html><head><meta charset=\"gbk\"><title>%s</title></head><body>\n", title > list
      printf "<h1>%s</h1>\n<p>%s%s</p>\n<dl>\n", title, authorLabel, author > list
      for (n = 1; n <= chapters; ++n) {
        heading = di n zhang " " name
        printf "<dd><a href=\"%d.html\">%s</a></dd>\n", n, heading > list
        page = folder "/" n ".html"
        printf "<html><head><meta charset=\"gbk\"><title>%s</title></head><body>\n", heading > page
        # Every chapter has a text of its own: one text for every address is how sites refuse.
        printf "<h1>%s</h1>\n<div id=\"content\">&nbsp;&nbsp;&nbsp;&nbsp;%s<br /><br />\n%s</div>\n</body></html>\n", heading, heading, body > page
        close(page)
      }
      printf "</dl>\n</body></html>\n" > list
      close(list)
    }'
}

echo "Generating the books..." >&2
make_book nine 2000 37
make_book three 10000 12
start_nginx /nine/index.html

# The rule for the local site, in the rule file's own layout (GBK).
{
  printf '<?xml version="1.0" encoding="gb18030"?>\r\n<小说站点>\r\n'
  printf '\t<本地测试站 网址="http://127.0.0.1:%s/"' "$port"
  printf ' 章节列表正则表达式="&lt;dd&gt;&lt;a href=&quot;(.*?)&quot;&gt;(.*?)&lt;/a&gt;&lt;/dd&gt;"'
  printf ' 小说名正则表达式="&lt;h1&gt;(.*?)&lt;/h1&gt;"'
  printf ' 作者正则表达式="&lt;p&gt;作者：(.*?)&lt;/p&gt;"'
  printf ' 章节内容左侧="&lt;div id=&quot;content&quot;&gt;" 章节内容右侧="&lt;/div&gt;" 页面抓取="假"/>'
  printf '\r\n</小说站点>'
} | iconv -f UTF-8 -t GBK >"$work/rules.xml"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# run_cli TOOL BOOK-FOLDER OUT: downloads the book with TOOL into the new folder OUT, checks what it
# wrote and sets $took (seconds) and $kb (peak memory).
run_cli() {
  mkdir "$3" && cp "$work/rules.xml" "$3/下载配置.xml"
  local start
  start=$(now)
  (cd "$3" && /usr/bin/time -v -o "$work/time.txt" "$1" --quiet \
    "http://127.0.0.1:$port/$2/index.html" >/dev/null)
  took=$(seconds "$start" "$(now)")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  # Chapter files are named by their row; the book is "TITLE(AUTHOR).txt".
  local saved books
  saved=$(find "$3" -mindepth 2 -maxdepth 2 -name '[0-9]*.txt' | wc -l)
  books=$(find "$3" -maxdepth 1 -name '*(*).txt' | wc -l)
  if [ "$saved" -ne "$chapters" ] || [ "$books" -ne 1 ]; then
    echo "$1 saved $saved of $chapters chapters and $books books" >&2
    status=1
  fi
}

printf '%-14s %8s %10s %12s %10s %12s %7s %10s\n' book chapters "curl s" "curl ch/s" "cli s" "cli ch/s" ratio "cli peak"
status=0
comparison=""
for book in nine:2000 three:10000; do
  folder=${book%%:*}
  chapters=${book##*:}
  best_curl=""
  best_cli=""
  peak_kb=0
  cli_times=""
  reference_times=""
  for run in $(seq 1 "$repeat"); do
    # Every run writes into a folder of its own and nothing is deleted before the end: ext4 makes
    # new files slow to create right after many were deleted nearby, which would skew the timings.
    out="$work/curl-$folder-$run"
    mkdir "$out"
    start=$(now)
    curl --parallel --parallel-max 20 -sS --no-progress-meter -o "$out/#1.html" \
      "http://127.0.0.1:$port/$folder/[1-$chapters].html"
    took=$(seconds "$start" "$(now)")
    best_curl=$(awk -v a="$took" -v b="${best_curl:-$took}" 'BEGIN { print (a < b ? a : b) }')

    # The reference goes first in every other run, so that neither gains from going second.
    if [ -n "$reference" ] && [ $((run % 2)) -eq 0 ]; then
      run_cli "$reference" "$folder" "$work/reference-$folder-$run"
      reference_times+=" $took"
    fi
    run_cli "$cli" "$folder" "$work/cli-$folder-$run"
    cli_times+=" $took"
    best_cli=$(awk -v a="$took" -v b="${best_cli:-$took}" 'BEGIN { print (a < b ? a : b) }')
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    if [ -n "$reference" ] && [ $((run % 2)) -eq 1 ]; then
      run_cli "$reference" "$folder" "$work/reference-$folder-$run"
      reference_times+=" $took"
    fi
  done
  awk -v book="$folder" -v n="$chapters" -v c="$best_curl" -v l="$best_cli" -v kb="$peak_kb" 'BEGIN {
    printf "%-14s %8d %10.2f %12.0f %10.2f %12.0f %7.2f %7.1f MB\n", book, n, c, n / c, l, n / l, c / l, kb / 1024 }'
  if [ -n "$reference" ]; then
    comparison+=$(awk -v book="$folder" -v runs="$repeat" -v l="$(echo "$cli_times" | median)" \
      -v r="$(echo "$reference_times" | median)" 'BEGIN {
      printf "%-14s %6d %12.3f %14.3f %9.3f\n", book, runs, l, r, l / r }')$'\n'
  fi
done
if [ -n "$reference" ]; then
  printf '\nMedians of %d alternating runs\n%-14s %6s %12s %14s %9s\n%s' "$repeat" book runs "cli s" "reference s" ratio "$comparison"
fi
exit $status
