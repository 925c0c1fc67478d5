#!/usr/bin/env bash
# start_site (scripts/site-lib.sh), as scripts/run.sh uses it, with the real
# tunvale-site on the loopback:
#   site-start-test.sh SITE_BINARY
# Prints one PASS or FAIL line per check and exits non-zero when one failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:?usage: site-start-test.sh SITE_BINARY}
. "$here/../../scripts/site-lib.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-site-start.XXXXXX")
# The site keeps its scan index in the cache folder: one of this test's own.
export XDG_CACHE_HOME=$tmp/cache
first_pid=""
failed=0
cleanup() {
  stop_site
  site_pid=$first_pid
  stop_site
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir "$tmp/library"

check() { # description, then a command that succeeds when the check holds
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
  else
    echo "FAIL: $what"
    failed=1
  fi
}
running() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
answers() { # port: the site answers its home page
  local reply
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  reply=$(head -n 1 <&3)
  exec 3<&-
  [[ $reply == "HTTP/1.1 200"* ]]
}

# A free port: the site listens and start_site returns at once with it running.
check "the site starts on a free port" \
  start_site "$binary" "$tmp/library" 127.0.0.1:0 "$tmp/first.log"
first_pid=$site_pid
site_pid=""
port=$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$tmp/first.log" | grep -o '[0-9]*$')
check "the first site runs and answers" eval 'running "$first_pid" && answers "$port"'

# The port taken: start_site fails with the site's own reason, and the first
# site is untouched.
status=0
start_site "$binary" "$tmp/library" "127.0.0.1:$port" "$tmp/second.log" 2>"$tmp/second.err" \
  || status=$?
check "start_site fails when the port is taken" test "$status" -ne 0
check "it prints the site's log" \
  grep -qF "tunvale-site: cannot listen on 127.0.0.1:$port" "$tmp/second.err"
check "it says the site ended" grep -qF "did not start on 127.0.0.1:$port: it ended" \
  "$tmp/second.err"
check "no second site runs" test -z "$site_pid"
check "the first site still answers" eval 'running "$first_pid" && answers "$port"'

# A program that never says it listens is given up on after the time allowed
# and stopped.
printf '#!/bin/sh\necho $$ >"%s"\necho "tunvale-site: 0 songs" >&2\nexec sleep 60\n' \
  "$tmp/silent.pid" >"$tmp/silent"
chmod +x "$tmp/silent"
status=0
start_site "$tmp/silent" "$tmp/library" 127.0.0.1:0 "$tmp/silent.log" 1 2>"$tmp/silent.err" \
  || status=$?
check "start_site gives up on a site that does not listen" test "$status" -ne 0
check "it says why and prints the log" eval \
  'grep -qF "it did not listen within 1 s" "$tmp/silent.err" &&
   grep -qF "tunvale-site: 0 songs" "$tmp/silent.err"'
check "the silent program was stopped" eval '! running "$(cat "$tmp/silent.pid")"'

exit "$failed"
