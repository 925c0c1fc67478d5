# Starting tunvale-site from a script and knowing that it serves: sourced by
# scripts/run.sh. Works under "set -euo pipefail".

site_pid=""

# start_site BINARY LIBRARY ADDRESS:PORT LOG [SECONDS]
# Starts the site in the background, its standard error going to LOG, and
# waits for its "listening on" line, at most SECONDS (default 30, as the
# library is scanned before the site listens). Sets site_pid. Returns 0 once
# the site listens. Otherwise (it ended, e.g. because the port is taken, or
# it did not listen in time) prints why and the site's log to standard error,
# stops the site and returns 1.
start_site() {
  local binary=$1 library=$2 listen=$3 log=$4 seconds=${5:-30} i why
  "$binary" --library "$library" --listen "$listen" 2>"$log" &
  site_pid=$!
  why="it did not listen within $seconds s"
  for ((i = 0; i < seconds * 10; i++)); do
    grep -q '^tunvale-site: listening on ' "$log" 2>/dev/null && return 0
    if ! kill -0 "$site_pid" 2>/dev/null; then
      why="it ended"
      break
    fi
    sleep 0.1
  done
  stop_site
  {
    echo "tunvale-site did not start on $listen: $why. Its log ($log):"
    cat "$log" 2>/dev/null
  } >&2
  return 1
}

# stop_site: SIGTERM to the site started by start_site, SIGKILL after 5 s;
# nothing when none runs.
stop_site() {
  local pid=$site_pid i
  site_pid=""
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
