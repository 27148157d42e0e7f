#!/usr/bin/env bash
# Installs the Debian packages Lorvane needs to build, test, package and run; clang with its
# sanitizer and libFuzzer runtimes, and llvm-symbolizer for their reports, serve the sanitizer and
# fuzz builds. Only missing packages are installed, so a second run takes a moment; a user other
# than root installs them through sudo, and is asked for nothing when none is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev qt6-translations-l10n
  libcurl4-openssl-dev zlib1g-dev libpcre2-dev libzip-dev libgumbo-dev
  libgtest-dev libbenchmark-dev libcpp-httplib-dev libssl-dev epubcheck
  fonts-noto-cjk xvfb xauth openbox openssl curl nginx-light python3
  librsvg2-bin dpkg-dev file desktop-file-utils appstream lintian
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ...), or install sudo to let this script do it." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
