#!/usr/bin/env bash
# Times lorvane-cli on generated books served by nginx on 127.0.0.1, beside curl fetching the same
# chapter pages in parallel (20 at a time) to disk, in alternating pairs:
#   dense  pages written the way real novel sites write them: an XHTML head with a charset meta,
#          navigation, and a <div id="content"> body whose paragraphs start with &nbsp; runs or a
#          full-width indent, end in line-break tags of mixed spellings (<br />, <br/>, <BR>,
#          <Br />, <bR />) and hold &ldquo;…&rdquo;, &lsquo;…&rsquo;, &hellip;, &mdash; and full-width
#          quotes;
#   plain  the same text with one spelling of each tag and no entities but &nbsp;.
# Each comes as 2,000 chapters of about 9 KB and 10,000 chapters of about 3 KB, in GBK.
# lorvane-cli's time includes the chapter list, cleaning, saving and merging the book.
#
#   bash bench/core/download/site_bench.sh [path/to/lorvane-cli] [path/to/reference/lorvane-cli]
#
# Environment: PAIRS (default 5) alternating curl/lorvane-cli runs per book; BOOKS (default all)
# a space-separated choice of dense9 dense3 plain9 plain3. Reported per book: the median wall time
# and CPU time (user + system) of each tool, the median of the pairs' rate ratios (lorvane-cli's
# chapters per second over curl's, the same run's pair each time), CPU ratio and lorvane-cli's
# peak memory. Given a reference lorvane-cli (an earlier build), every pair gains a run of it, the
# two taking turns to go first, and the medians of its wall time and of the runs' ratios (this
# lorvane-cli's wall time over the reference's, run by run) are printed too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cli=$(realpath "${1:-$root/build/src/app/lorvane-cli}")
reference=${2:+$(realpath "$2")}
pairs=${PAIRS:-5}
books=${BOOKS:-"dense9 dense3 plain9 plain3"}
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
  gbk "书名测试"; echo
  gbk "作者："; echo
  gbk "某人"; echo
  gbk "风起云涌"; echo
  gbk "首页"; echo
  gbk "上一章"; echo
  gbk "章节目录"; echo
  gbk "下一章"; echo
  gbk "天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶一步一步往上走"; echo
  gbk "心里想着师父临行前说过的话，不知不觉已到了半山腰的小亭子里"; echo
  gbk "你终于来了"; echo
  gbk "亭中那人头也不回，声音却清清楚楚地传了过来"; echo
  gbk "我等了你三天"; echo
  gbk "“"; echo
  gbk "”"; echo
  gbk "　　"; echo
} >"$work/pieces.txt"

# make_book FOLDER CHAPTERS PARAGRAPHS STYLE: the chapter-list page index.html and the chapter
# pages, STYLE dense or plain.
make_book() {
  local folder="$work/site/$1"
  mkdir -p "$folder"
  LC_ALL=C awk -v folder="$folder" -v chapters="$2" -v paragraphs="$3" -v style="$4" \
    -v pieces="$work/pieces.txt" '
    BEGIN {
      getline di < pieces; getline zhang < pieces; getline title < pieces
      getline authorLabel < pieces; getline author < pieces; getline name < pieces
      getline home < pieces; getline prev < pieces; getline toc < pieces; getline nextLink < pieces
      getline text1 < pieces; getline text2 < pieces; getline said1 < pieces
      getline said2 < pieces; getline said3 < pieces; getline openQ < pieces
      getline closeQ < pieces; getline indent < pieces
      split("<br /><br />|<br/><br/>|<BR><BR>|<Br /><br />|<bR /><BR>", breaks, "|")
      body = ""
      for (p = 0; p < paragraphs; ++p) {
        if (style == "plain") {
          body = body "&nbsp;&nbsp;&nbsp;&nbsp;" text1 "," text2 ".<br /><br />\n"
          continue
        }
        lead = (p % 3 == 2) ? indent : "&nbsp;&nbsp;&nbsp;&nbsp;"
        if (p % 4 == 0) line = text1 "&hellip;&hellip;" text2 "&mdash;&mdash;" said2
        else if (p % 4 == 1) line = "&ldquo;" said1 "&rdquo;" said2 "&lsquo;" said3 "&rsquo;"
        else if (p % 4 == 2) line = openQ said1 closeQ text2 "&nbsp;" said3 "&hellip;"
        else line = text1 "&ldquo;" said3 "&rdquo;&mdash;" text2
        body = body lead line breaks[p % 5 + 1] "\n"
      }
      list = folder "/index.html"
      printf "<html><head><meta charset=\"gbk\"><title>%s</title></head><body>\n", title > list
      printf "<h1>%s</h1>\n<p>%s%s</p>\n<dl>\n", title, authorLabel, author > list
      for (n = 1; n <= chapters; ++n) {
        heading = di n zhang " " name
        printf "<dd><a href=\"%d.html\">%s</a></dd>\n", n, heading > list
        page = folder "/" n ".html"
        # Every chapter has a text of its own: one text at many addresses is how sites refuse.
        text = "&nbsp;&nbsp;&nbsp;&nbsp;" heading "<br /><br />\n" body
        if (style == "plain") {
          printf "<html><head><meta charset=\"gbk\"><title>%s</title></head><body>\n", heading > page
          printf "<h1>%s</h1>\n<div id=\"content\">%s</div>\n</body></html>\n", heading, text > page
        } else {
          printf "<?xml version=\"1.0\" encoding=\"gbk\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n" > page
          printf "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n<title>%s_%s</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"/css/style.css\" /><script type=\"text/javascript\" src=\"/js/common.js\"></script></head>\n", heading, title > page
          printf "<body><div class=\"nav\"><a href=\"/\">%s</a> &gt; <a href=\"index.html\">%s</a> &gt; %s</div>\n", home, title, heading > page
          printf "<div class=\"bookname\"><h1>%s</h1><div class=\"bottem1\"><a href=\"%d.html\">%s</a> &larr; <a href=\"index.html\">%s</a> &rarr; <a href=\"%d.html\">%s</a></div></div>\n", heading, n - 1, prev, toc, n + 1, nextLink > page
          printf "<div id=\"content\">%s</div>\n", text > page
          printf "<div class=\"bottem2\"><a href=\"%d.html\">%s</a> &larr; <a href=\"index.html\">%s</a> &rarr; <a href=\"%d.html\">%s</a></div></body></html>\n", n - 1, prev, toc, n + 1, nextLink > page
        }
        close(page)
      }
      printf "</dl>\n</body></html>\n" > list
      close(list)
    }'
}

declare -A chapters_of=([dense9]=2000 [dense3]=10000 [plain9]=2000 [plain3]=10000)
declare -A paragraphs_of=([dense9]=52 [dense3]=16 [plain9]=68 [plain3]=22)
echo "Generating the books..." >&2
for book in $books; do
  make_book "$book" "${chapters_of[$book]}" "${paragraphs_of[$book]}" "${book%[0-9]}"
done
first=${books%% *}
start_nginx "/$first/index.html"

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

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# run_cli TOOL BOOK OUT TIMES: downloads the book with TOOL into the new folder OUT, its wall, user
# and system seconds and peak memory into the file TIMES, and checks what it wrote: a chapter file
# per row (named by its number) and one book.
run_cli() {
  mkdir "$3" && cp "$work/rules.xml" "$3/下载配置.xml"
  (cd "$3" && /usr/bin/time -f '%e %U %S %M' -o "$4" "$1" --quiet \
    "http://127.0.0.1:$port/$2/index.html" >/dev/null)
  local saved merged
  saved=$(find "$3" -mindepth 2 -maxdepth 2 -name '[0-9]*.txt' | wc -l)
  merged=$(find "$3" -maxdepth 1 -name '*(*).txt' | wc -l)
  if [ "$saved" -ne "$chapters" ] || [ "$merged" -ne 1 ]; then
    echo "$1 saved $saved of $chapters chapters and $merged books" >&2
    status=1
  fi
}

printf '%-7s %6s %8s %8s %8s %8s %8s %8s %9s\n' book pages "curl s" "cli s" "rate" "curl cpu" "cli cpu" "cpu" "cli peak"
status=0
for book in $books; do
  chapters=${chapters_of[$book]}
  page_kb=$(( $(stat -c %s "$work/site/$book/1.html") / 1024 ))
  : >"$work/pairs.txt"
  : >"$work/references.txt"
  for run in $(seq 1 "$pairs"); do
    # Every run writes into a folder of its own and nothing is deleted before the end: ext4 makes
    # new files slow to create right after many were deleted nearby, which would skew the timings.
    out="$work/curl-$book-$run"
    mkdir "$out"
    /usr/bin/time -f '%e %U %S %M' -o "$work/curl.time" curl --parallel --parallel-max 20 -sS \
      --no-progress-meter -o "$out/#1.html" "http://127.0.0.1:$port/$book/[1-$chapters].html"

    # The reference goes first in every other pair, so that neither gains from going second.
    if [ -n "$reference" ] && [ $((run % 2)) -eq 0 ]; then
      run_cli "$reference" "$book" "$work/reference-$book-$run" "$work/reference.time"
    fi
    run_cli "$cli" "$book" "$work/cli-$book-$run" "$work/cli.time"
    if [ -n "$reference" ] && [ $((run % 2)) -eq 1 ]; then
      run_cli "$reference" "$book" "$work/reference-$book-$run" "$work/reference.time"
    fi
    echo "$(cat "$work/curl.time") $(cat "$work/cli.time")" >>"$work/pairs.txt"
    [ -n "$reference" ] && echo "$(cat "$work/cli.time") $(cat "$work/reference.time")" >>"$work/references.txt"
  done
  # Per pair: curl wall, user, system, peak; lorvane-cli wall, user, system, peak.
  curl_s=$(awk '{ print $1 }' "$work/pairs.txt" | median)
  cli_s=$(awk '{ print $5 }' "$work/pairs.txt" | median)
  rate=$(awk '{ print $1 / $5 }' "$work/pairs.txt" | median)
  curl_cpu=$(awk '{ print $2 + $3 }' "$work/pairs.txt" | median)
  cli_cpu=$(awk '{ print $6 + $7 }' "$work/pairs.txt" | median)
  cpu=$(awk '{ print ($6 + $7) / ($2 + $3) }' "$work/pairs.txt" | median)
  peak=$(awk '{ print $8 }' "$work/pairs.txt" | sort -g | tail -1)
  printf '%-7s %4dKB %8.2f %8.2f %7.2fx %8.2f %8.2f %7.2fx %6.1f MB\n' "$book" "$page_kb" \
    "$curl_s" "$cli_s" "$rate" "$curl_cpu" "$cli_cpu" "$cpu" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  if [ -n "$reference" ]; then
    # Per run: this lorvane-cli's wall, user, system, peak; the reference's the same.
    printf '        reference %.2f s, this one over it %.3fx (wall), %.3fx (cpu)\n' \
      "$(awk '{ print $5 }' "$work/references.txt" | median)" \
      "$(awk '{ print $1 / $5 }' "$work/references.txt" | median)" \
      "$(awk '{ print ($2 + $3) / ($6 + $7) }' "$work/references.txt" | median)"
  fi
done
echo "rate: lorvane-cli's chapters per second over curl's; cpu: lorvane-cli's CPU over curl's" >&2
exit $status
