# Sourced by the scripts that run a test binary next to a desktop helper
# (a tray host, a window manager): gives this shell, and so the helper and the
# test binary, temporary desktop folders of their own, removed on exit, so that
# nothing run here reads or writes the user's settings.
#   use_temp_desktop_folders NAME
use_temp_desktop_folders() {
    desktop=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-$1-desktop.XXXXXX") || exit 1
    trap 'rm -rf "$desktop"' EXIT
    mkdir "$desktop/config" "$desktop/data" "$desktop/cache"
    export XDG_CONFIG_HOME=$desktop/config XDG_DATA_HOME=$desktop/data
    export XDG_CACHE_HOME=$desktop/cache
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir -m 700 "$desktop/runtime"
        export XDG_RUNTIME_DIR=$desktop/runtime
    fi
}

# Exits 0 with "LABEL skipped: …" when a tool is missing or Xvfb cannot start
# with the given screen ("1024x768x24"); returns otherwise.
#   need_virtual_display LABEL SCREEN TOOL...
need_virtual_display() {
    local label=$1 screen=$2 tool
    shift 2
    for tool in xvfb-run Xvfb xauth "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "$label skipped: $tool is not installed"
            exit 0
        fi
    done
    if ! xvfb-run -a -s "-screen 0 $screen -nolisten tcp" true >/dev/null 2>&1; then
        echo "$label skipped: Xvfb cannot start here"
        exit 0
    fi
}
