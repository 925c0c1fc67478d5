# Sourced first by the end-to-end tests that need a session bus of their own:
#   source "$(dirname "${BASH_SOURCE[0]}")/e2e-dbus.sh" TOOL...
# Re-runs the calling test inside dbus-run-session; when dbus-run-session or
# one of the named tools is missing, prints a SKIP line and ends the test with
# status 0. Inside that run it does nothing.
if [ -z "${TUNVALE_E2E_UNDER_DBUS:-}" ]; then
  for tool in dbus-run-session "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/install-deps.sh --test); $(basename "$0") not run"
      exit 0
    fi
  done
  TUNVALE_E2E_UNDER_DBUS=1 exec dbus-run-session -- bash "$0" "${E2E_ARGS[@]}"
fi
