#!/usr/bin/env bash
# Installs the build as a package would (prefix /usr under DESTDIR) into a temporary folder and
# checks the installed tree: the programs answer --version and --help (in 80 columns), the manual
# pages, desktop entry, AppStream file and the daily update's systemd units are there and valid,
# and the window, started by the desktop entry's command, keeps its rule file in ~/Lorvane when
# started in the home folder (as from the menu), in the folder --workdir names, and in the current
# folder from a terminal.
#   install_test.sh BUILD_DIR VERSION WITH_WINDOW(0|1)
set -euo pipefail
build=$1 version=$2 window=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
usr=$root/dest/usr
programs=(lorvane-cli)
[ "$window" = 1 ] && programs+=(lorvane)
for program in "${programs[@]}"; do
  said=$("$usr/bin/$program" --version | head -n 1)
  [ "$said" = "$program (Lorvane) $version" ] || fail "$program --version said '$said'"
  [ -s "$usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
  # The help fits a terminal of 80 columns (wc counts a Chinese character as two).
  width=$("$usr/bin/$program" --help | LC_ALL=C.UTF-8 wc -L)
  [ "$width" -lt 80 ] || fail "$program --help has lines of $width columns"
done
[ -s "$usr/share/doc/lorvane/copyright" ] || fail "no copyright file"

# The daily update's user units are there, valid, and switched on by nobody.
units=$usr/lib/systemd/user
for unit in lorvane-update.service lorvane-update.timer; do
  [ -s "$units/$unit" ] || fail "no systemd unit $unit"
done
[ -z "$(find "$root/dest" -name '*.wants')" ] || fail "a systemd unit is enabled by the install"
if command -v systemd-analyze >/dev/null; then
  # Verified beside a service that names the installed program by its path.
  mkdir "$root/units"
  cp "$units"/lorvane-update.* "$root/units"
  sed -i "s|^ExecStart=lorvane-cli|ExecStart=$usr/bin/lorvane-cli|" "$root/units/lorvane-update.service"
  said=$(systemd-analyze verify --man=no "$root/units/lorvane-update.timer" \
    "$root/units/lorvane-update.service" 2>&1) || fail "the systemd units do not verify: $said"
  [ -z "$said" ] || fail "systemd-analyze: $said"
fi
[ "$window" = 1 ] || exit 0

# The window's options are read before it needs a display.
status=0
said=$(DISPLAY= WAYLAND_DISPLAY= "$usr/bin/lorvane" --workdir 2>&1) || status=$?
[ "$status" = 2 ] && [[ $said == "lorvane: option '--workdir' requires an argument"* ]] ||
  fail "lorvane --workdir ended with $status: $said"

desktop=$usr/share/applications/lorvane.desktop
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$usr/share/metainfo/org.lorvane.Lorvane.metainfo.xml" >/dev/null ||
  fail "the AppStream file does not validate"
for icon in scalable/apps/lorvane.svg 48x48/apps/lorvane.png 256x256/apps/lorvane.png; do
  [ -s "$usr/share/icons/hicolor/$icon" ] || fail "no icon $icon"
done

# The window in its own session, so that it goes with the browser's processes.
command=$(sed -n 's/^Exec=//p' "$desktop")
home=$root/home
mkdir -p "$home" "$root/terminal"
start_window() { # FOLDER [OPTION]...
  local folder=$1
  shift
  (cd "$folder" && HOME=$home PATH=$usr/bin:$PATH QT_QPA_PLATFORM=offscreen \
    exec setsid $command "$@") >"$root/window.log" 2>&1 &
  window_pid=$!
}
stop_window() {
  kill -- "-$window_pid" 2>/dev/null || true
  wait "$window_pid" || true
}
expect_rule_file() { # FOLDER WHERE_STARTED
  local file=$1/下载配置.xml
  for _ in $(seq 300); do
    [ -s "$file" ] && break
    kill -0 "$window_pid" 2>/dev/null || fail "the window ended: $(cat "$root/window.log")"
    sleep 0.1
  done
  stop_window
  [ -s "$file" ] || fail "started $2, the window wrote no $file"
}

start_window "$home"
expect_rule_file "$home/Lorvane" "in the home folder"
[ ! -e "$home/下载配置.xml" ] || fail "the rule file lies loose in the home folder"
# Under root the browser runs without its sandbox, and says so once; for other users it keeps it.
said=$(grep -c "without its sandbox" "$root/window.log" || true)
[ "$said" = "$([ "$(id -u)" = 0 ] && echo 1 || echo 0)" ] ||
  fail "the sandbox was mentioned $said times: $(cat "$root/window.log")"

start_window "$home" --workdir "$root/chosen"
expect_rule_file "$root/chosen" "with --workdir"

start_window "$root/terminal"
expect_rule_file "$root/terminal" "in a terminal's folder"
echo "installed tree checked in $root"
