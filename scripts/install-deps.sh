#!/usr/bin/env bash
# Installs the Debian 12 packages Tunvale needs to build, run and test.
# Run as root, or as a user who may use sudo. Only missing packages are fetched.
#   --test   also what the test command needs
#   --bench  also what the benchmark scripts need (mpv and nginx as anchors, wrk, xdotool)
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-webengine-dev
  libmpv-dev
  libcpp-httplib-dev libtag1-dev libssl-dev zlib1g-dev libbrotli-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qtkeychain-qt6-dev
)
run_packages=(
  fonts-wqy-microhei qt6-translations-l10n
  shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl
  ffmpeg sox espeak-ng
)
test_packages=(
  xvfb xauth xdotool imagemagick trayer openbox x11-utils dbus curl playerctl xcompmgr
  python3-pyatspi at-spi2-core
  supysonic python3-waitress minidlna icecast2
  openssl
  appstream lintian dpkg-dev python3 procps man-db file
)
bench_packages=(
  mpv xvfb xauth xdotool python3 libx11-dev
  nginx wrk curl audacious
)

want=("${build_packages[@]}" "${run_packages[@]}")
for option in "$@"; do
  case $option in
    --test) want+=("${test_packages[@]}") ;;
    --bench) want+=("${bench_packages[@]}") ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
