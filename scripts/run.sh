#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, then runs Tunvale on its own
# local site: installs the packages, builds, makes the demo library once,
# starts tunvale-site on the loopback and starts Tunvale pointed at it.
# The site is stopped again when Tunvale ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" tunvale tunvale-site

library=${TUNVALE_LIBRARY:-$root/demo-library}
"$root/scripts/make-demo-library.sh" "$library"

port=${TUNVALE_SITE_PORT:-8631}
"$root/build/program/tunvale-site" --library "$library" --listen "127.0.0.1:$port" \
    2>"$root/build/tunvale-site.log" &
site=$!
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true' EXIT
"$root/build/program/tunvale" "$@"
