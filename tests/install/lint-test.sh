#!/usr/bin/env bash
# What the install and the package hold passes the desktop's validators: the
# desktop entry (desktop-file-validate), the AppStream metainfo (appstreamcli
# validate --no-net) and the Debian package built from the install (lintian,
# no error), besides the icons of every size and the man pages.
#
#   tests/install/lint-test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
passed=0
failed=0
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-lint.XXXXXX")
trap '[ "$failed" -gt 0 ] && echo "files kept in $tmp" || rm -rf "$tmp"' EXIT
check() {
  local what=$1
  shift
  if "$@" >"$tmp/out.txt" 2>&1; then passed=$((passed + 1)); echo "PASS: $what"
  else failed=$((failed + 1)); echo "FAIL: $what"; sed 's/^/    /' "$tmp/out.txt"; fi
}

root="$tmp/root"
check "cmake --install into a DESTDIR" env DESTDIR="$root" cmake --install "$build" --prefix /usr
share="$root/usr/share"
check "desktop-file-validate on the installed entry" \
  desktop-file-validate "$share/applications/org.tunvale.Tunvale.desktop"
check "appstreamcli validate --no-net on the installed metainfo" \
  appstreamcli validate --no-net "$share/metainfo/org.tunvale.Tunvale.metainfo.xml"
check "the MIME package names *.tvp" \
  grep -qF 'glob pattern="*.tvp"' "$share/mime/packages/tunvale.xml"
check "update-mime-database takes the MIME package" update-mime-database "$share/mime"
icons_ok() {
  local size
  for size in 16 22 24 32 48 64 128 256; do
    file "$share/icons/hicolor/${size}x${size}/apps/tunvale.png" |
      grep -q "$size x $size" || return 1
  done
  test -s "$share/icons/hicolor/scalable/apps/tunvale.svg"
}
check "hicolor icons 16 to 256 px and an SVG" icons_ok
check "the man pages read without warnings" \
  bash -c "for p in tunvale tunvale-site; do
             MANWIDTH=80 man --warnings -l '$share/man/man1/'\$p.1.gz \
               >/dev/null 2>'$tmp/man.err' || exit 1
             [ ! -s '$tmp/man.err' ] || { cat '$tmp/man.err'; exit 1; }
           done"
if command -v lintian >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  check "the package builds and lintian finds no error" \
    env TUNVALE_PACKAGE_BUILT=1 bash "$repo/scripts/package.sh" "$build" "$tmp/deb"
else
  echo "SKIP: lintian or dpkg-dev is not installed; the package was not checked"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
