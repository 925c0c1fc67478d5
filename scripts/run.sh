#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, then runs Tunvale on its own
# local site: installs the packages, builds, makes the demo library once,
# starts tunvale-site on the loopback and, once it listens, starts Tunvale
# pointed at it. The site is stopped again when Tunvale ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" tunvale tunvale-site

library=${TUNVALE_LIBRARY:-$root/demo-library}
"$root/scripts/make-demo-library.sh" "$library"

# Tunvale starts only once the site listens: a taken port (another site still
# running, say) ends the run here with the site's log.
. "$root/scripts/site-lib.sh"
port=${TUNVALE_SITE_PORT:-8631}
trap stop_site EXIT
start_site "$root/build/program/tunvale-site" "$library" "127.0.0.1:$port" \
    "$root/build/tunvale-site.log" || exit 1
# Another port is handed to Tunvale for this run only; tvl.ini keeps its sites.
site=()
if [ -n "${TUNVALE_SITE_PORT:-}" ]; then
    site=(--site "127.0.0.1:$port")
fi
"$root/build/program/tunvale" "${site[@]}" "$@"
