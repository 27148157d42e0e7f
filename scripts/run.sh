#!/usr/bin/env bash
# Sets everything up, builds and starts Lorvane in the folder given (the current one by default);
# its rule file and books are kept there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workdir=$(pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_GUI=ON \
  -DLORVANE_TSAN=OFF >/dev/null
cmake --build "$root/build" -j2 --target lorvane lorvane-cli

cd "$workdir"
exec "$root/build/src/app/lorvane" "$@"
