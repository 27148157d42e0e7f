#!/usr/bin/env bash
# Sets everything up, builds and starts Lorvane, with any options given (--workdir DIR...). It works
# in the current folder, or in ~/Lorvane when started in the home folder or in the source tree. A user other than root
# builds and runs as that user; sudo is asked for only to install missing packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workdir=$(pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_GUI=ON \
  -DLORVANE_TSAN=OFF -DLORVANE_HARDENING=ON >/dev/null
cmake --build "$root/build" -j2 --target lorvane lorvane-cli

# Started in the clone (as after `git clone ... && cd ...`), the rule file and the books would land
# in the source tree among the files git tracks: they go to ~/Lorvane instead, as from the home
# folder, unless the options name a work folder.
options=("$@")
case "$workdir/" in
  "$root"/*)
    if [[ " $* " != *" --workdir"* ]]; then
      options=(--workdir "$HOME/Lorvane" "$@")
      echo "Started in the source tree: working in $HOME/Lorvane" >&2
    fi
    ;;
esac

cd "$workdir"
exec "$root/build/src/app/lorvane" "${options[@]}"
