#!/usr/bin/env bash
# Screenshot of both windows on a virtual X display: screenshot.sh <build dir> <png file>
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
  "'$build/tests/ui/ui_snapshot' 6 & sleep 4; import -window root '$out'; wait"
echo "$out"
