#!/usr/bin/env bash
# Builds Tunvale's Debian package from its install: tunvale_VERSION_ARCH.deb in
# OUTPUT_DIR (default: the build folder). Dependencies come from dpkg-shlibdeps
# on the installed programs, plus what is loaded by name at run time and so
# escapes it: libmpv2 (opened when first needed) and Qt's platform plugins; the
# Chinese font and Qt's own Chinese texts are recommended. lintian checks the
# package and any error fails the script.
#
#   scripts/package.sh [BUILD_DIR] [OUTPUT_DIR]
#
# The build folder is built first (scripts/build.sh's packages are needed),
# unless TUNVALE_PACKAGE_BUILT=1 says it is built already (the tests, which
# must not rebuild what other tests run); the install goes to /usr inside a
# staging folder, stripped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "${TUNVALE_PACKAGE_BUILT:-}" != 1 ]; then
  cmake --build "$build" -j "$(nproc)" --target tunvale tunvale-site tunvale_webview \
    tunvale_man_pages
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
version=${version:-0.1}-1
arch=$(dpkg --print-architecture)
stage=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
pkg="$stage/tunvale"

DESTDIR="$pkg" cmake --install "$build" --prefix /usr --strip >/dev/null
# Debian's own places for the package's papers.
doc="$pkg/usr/share/doc/tunvale"
mkdir -p "$doc"
cat >"$doc/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tunvale
Source: the Tunvale source tree

Files: *
Copyright: 2026 the Tunvale developers
License: LicenseRef-proprietary
 All rights reserved by the Tunvale developers.
COPYRIGHT
{
  printf 'tunvale (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Built from the Tunvale source tree.\n\n'
  printf ' -- Tunvale developers <developers@tunvale.org>  %s\n' "$(date -R)"
} | gzip -9n >"$doc/changelog.Debian.gz"
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -exec chmod 0644 {} +
chmod 0755 "$pkg/usr/bin/"*

# dpkg-shlibdeps wants a debian/control beside it.
mkdir -p "$stage/src/debian"
printf 'Source: tunvale\n\nPackage: tunvale\nArchitecture: any\n' >"$stage/src/debian/control"
libs=$(find "$pkg" -type f \( -name '*.so' -o -path '*/bin/*' \) -printf '%p ')
depends=$(cd "$stage/src" && dpkg-shlibdeps -O -e $libs 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)

mkdir -p "$pkg/DEBIAN"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: tunvale
Version: $version
Architecture: $arch
Maintainer: Tunvale developers <developers@tunvale.org>
Installed-Size: $size
Depends: $depends, libmpv2, qt6-qpa-plugins
Recommends: fonts-wqy-microhei, qt6-translations-l10n
Section: sound
Priority: optional
Description: desktop jukebox that requests songs by title
 Tunvale is a desktop jukebox with a Chinese user interface: type a song
 title or a singer, and it finds the song on its search site, checks each
 address and plays the first one that works. It starts its own local site
 on the user's music folder, so the songs there can be requested at once.
CONTROL

deb="$out/tunvale_${version}_${arch}.deb"
mkdir -p "$out"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
echo "size: $(du -k "$deb" | cut -f1) KiB, installed $size KiB"
echo "depends: $depends, libmpv2, qt6-qpa-plugins"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" | tee "$stage/lintian.txt"
  ! grep -q '^E:' "$stage/lintian.txt"
fi
