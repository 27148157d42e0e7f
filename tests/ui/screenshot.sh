#!/usr/bin/env bash
# Screenshot of both windows on a virtual X display:
#   screenshot.sh <build dir> <png file> [run|capture]
# With "run" the windows download a book from a slow site on 127.0.0.1 ("capture": through the
# embedded browser), and the shot is taken while the download goes on.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(realpath -m "$2")
mode=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
  "'$build/tests/ui/ui_snapshot' 6 $mode & sleep 4; import -window root '$out'; wait"
echo "$out"
