#!/usr/bin/env bash
# Sets everything up, builds and starts Lorvane, with any options given (--workdir DIR...). It works
# in the current folder, or in ~/Lorvane when started in the home folder. A user other than root
# builds and runs as that user; sudo is asked for only to install missing packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workdir=$(pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_GUI=ON \
  -DLORVANE_TSAN=OFF -DLORVANE_HARDENING=ON >/dev/null
cmake --build "$root/build" -j2 --target lorvane lorvane-cli

cd "$workdir"
exec "$root/build/src/app/lorvane" "$@"
