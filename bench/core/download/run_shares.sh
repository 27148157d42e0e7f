#!/usr/bin/env bash
# Where a whole lorvane-cli run spends its CPU: the run is sampled with its call stacks, and each
# sample goes to the first part of the program found on its stack, from the innermost frame out.
# Parts that guard a run (the chapter checks, the book's index, the per-site pacing) show how much
# they cost beside the fetching, cleaning, saving and merging they guard.
#
#   bash bench/core/download/run_shares.sh [path/to/lorvane-cli]
#
# Environment: BOOK dense9 (2,000 chapters of about 9 KB) or dense3 (default: 10,000 of about
# 3 KB), pages as site_bench.sh writes them; RUNS (default 3) runs, whose samples are added up.
# Needs perf (linux-perf) and permission to sample (root, or kernel.perf_event_paranoid <= 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cli=$(realpath "${1:-$root/build/src/app/lorvane-cli}")
book=${BOOK:-dense3}
runs=${RUNS:-3}
if [ ! -x "$cli" ]; then
  echo "lorvane-cli not found at $cli; build it first (cmake --build build --target lorvane-cli)" >&2
  exit 1
fi
if ! command -v perf >/dev/null; then
  echo "perf is needed: apt-get install linux-perf" >&2
  exit 1
fi
if ! command -v nginx >/dev/null || ! command -v curl >/dev/null || ! command -v python3 >/dev/null; then
  bash "$root/scripts/install-deps.sh"
fi

source "$root/bench/local_site.sh"
source "$root/bench/book_pages.sh"
open_workspace run-shares
write_pieces
case "$book" in
  dense9) make_book dense9 2000 52 dense ;;
  dense3) make_book dense3 10000 16 dense ;;
  *) echo "BOOK is dense9 or dense3" >&2; exit 2 ;;
esac
start_nginx "/$book/index.html"
write_rules "$work/rules.xml"

for run in $(seq 1 "$runs"); do
  out="$work/run-$run"
  prepare_run "$out"
  (cd "$out" && perf record -q -F 4000 --call-graph dwarf,8192 -o "$work/perf-$run.data" \
    "$cli" --quiet "http://127.0.0.1:$port/$book/index.html" >/dev/null 2>&1)
  perf script -i "$work/perf-$run.data" -F ip,sym 2>/dev/null >>"$work/stacks.txt"
done

python3 - "$work/stacks.txt" <<'PY'
import re, sys
# Parts by the functions that make them up, the first that matches a frame (innermost first) wins.
parts = [
    ("chapter checks", r"SeenTexts::|CheckChapterBody|ReadableCharacters"),
    ("book index", r"BookIndexKeeper::|BookIndex|AppendChapterLine|AppendField"),
    ("site pacing", r"SitePacer::"),
    ("cleaning", r"CleanChapterText|ChapterFileText"),
    ("cutting and decoding", r"FindTextBetween|DecodePageText"),
    ("merging the book", r"MergeBook"),
    ("fetching pages", r"PageFetch|PageRequest|curl_multi"),
    ("saving chapter files", r"ChapterDownloader::Save|WriteFileAtomically|WriteWhole"),
    ("listing chapters", r"FetchChapterList|ChapterList"),
]
compiled = [(name, re.compile(pattern)) for name, pattern in parts]
counts = {name: 0 for name, _ in parts}
other = total = 0
stack = []

def finish():
    global other, total
    if not stack:
        return
    total += 1
    for frame in stack:
        for name, pattern in compiled:
            if pattern.search(frame):
                counts[name] += 1
                return
    other += 1

for line in open(sys.argv[1], errors="replace"):
    line = line.strip()
    if not line:
        finish()
        stack = []
    else:
        stack.append(line.split(None, 1)[-1])  # the symbol, after the address
finish()
print(f"{total} samples")
for name, _ in parts:
    print(f"  {name:24s} {100 * counts[name] / max(total, 1):5.1f}%")
print(f"  {'the rest':24s} {100 * other / max(total, 1):5.1f}%  (threads, start-up, waits)")
guards = sum(counts[name] for name in ("chapter checks", "book index", "site pacing"))
print(f"checks, index and pacing together: {100 * guards / max(total, 1):.1f}% of the run's CPU")
PY
