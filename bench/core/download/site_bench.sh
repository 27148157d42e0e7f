#!/usr/bin/env bash
# Times lorvane-cli on generated books served by nginx on 127.0.0.1, beside curl fetching the same
# chapter pages in parallel (20 at a time) to disk, in alternating pairs:
#   dense  pages written the way real novel sites write them: an XHTML head with a charset meta,
#          navigation, and a <div id="content"> body whose paragraphs start with &nbsp; runs or a
#          full-width indent, end in line-break tags of mixed spellings (<br />, <br/>, <BR>,
#          <Br />, <bR />), a line break in the source after every other one, and hold
#          &ldquo;…&rdquo;, &lsquo;…&rsquo;, &hellip;, &mdash; and full-width quotes;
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
if ! command -v nginx >/dev/null || ! command -v curl >/dev/null || ! command -v python3 >/dev/null; then
  bash "$root/scripts/install-deps.sh"
fi

source "$root/bench/local_site.sh"
source "$root/bench/book_pages.sh"
open_workspace site-bench
write_pieces

declare -A chapters_of=([dense9]=2000 [dense3]=10000 [plain9]=2000 [plain3]=10000)
declare -A paragraphs_of=([dense9]=52 [dense3]=16 [plain9]=68 [plain3]=22)
echo "Generating the books..." >&2
for book in $books; do
  make_book "$book" "${chapters_of[$book]}" "${paragraphs_of[$book]}" "${book%[0-9]}"
done
first=${books%% *}
start_nginx "/$first/index.html"

write_rules "$work/rules.xml"

# run_cli TOOL BOOK OUT TIMES: downloads the book with TOOL into the new folder OUT, its wall, user
# and system seconds and peak memory into the file TIMES, and checks what it wrote: a chapter file
# per row (named by its number) and one book.
run_cli() {
  prepare_run "$3"
  (cd "$3" && python3 "$root/bench/timed.py" "$4" "$1" --quiet \
    "http://127.0.0.1:$port/$2/index.html" >/dev/null)
  check_book "$3" "$chapters" "$1" || status=1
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
    sync
    python3 "$root/bench/timed.py" "$work/curl.time" curl --parallel --parallel-max 20 -sS \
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
  printf '%-7s %4dKB %8.3f %8.3f %7.2fx %8.3f %8.3f %7.2fx %6.1f MB\n' "$book" "$page_kb" \
    "$curl_s" "$cli_s" "$rate" "$curl_cpu" "$cli_cpu" "$cpu" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  if [ -n "$reference" ]; then
    # Per run: this lorvane-cli's wall, user, system, peak; the reference's the same.
    printf '        reference %.3f s, this one over it %.3fx (wall), %.3fx (cpu)\n' \
      "$(awk '{ print $5 }' "$work/references.txt" | median)" \
      "$(awk '{ print $1 / $5 }' "$work/references.txt" | median)" \
      "$(awk '{ print ($2 + $3) / ($6 + $7) }' "$work/references.txt" | median)"
  fi
done
echo "rate: lorvane-cli's chapters per second over curl's; cpu: lorvane-cli's CPU over curl's" >&2
exit $status
