#!/usr/bin/env bash
# End-to-end test of the lyrics: a playlist file with a demo song that has a
# timed lyric file. While the song plays, "同步歌词" is chosen from the menu
# bar through the accessibility bus; the lyric window must show the song's
# lines without their time tags, and the highlighted line must move on as the
# song plays.
#
#   scripts/e2e-lyrics-test.sh [BUILD_DIR]
set -uo pipefail

# The system's Python, which the python3-pyatspi package serves.
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# The accessibility bus needs a session bus; the X server comes after it.
if [ -z "${TUNVALE_E2E_UNDER_DBUS:-}" ]; then
  if ! command -v dbus-run-session >/dev/null 2>&1 \
     || ! "$py" -c 'import pyatspi' >/dev/null 2>&1; then
    echo "SKIP: dbus-run-session or python3-pyatspi is missing; lyrics end-to-end test not run"
    exit 0
  fi
  TUNVALE_E2E_UNDER_DBUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

title="晨光小调"   # 5 s, with 01-chenguang.lrc (lines at 0.5 s, 2 s, 3.5 s)
write_playlist "$tmp/lyric.tvp" 1 "1,0,$title"

# Presses a menu item of Tunvale by its caption, then prints, every 0.2 s for
# the given seconds, the lyric list's lines and the highlighted (selected) one.
cat >"$tmp/lyrics.py" <<'PY'
import sys, time
import pyatspi

caption, seconds = sys.argv[1], float(sys.argv[2])

def find(node, test, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if test(node):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), test, depth + 1)
            if found is not None:
                return found
    except Exception:
        pass
    return None

def tunvale():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and "tunvale" in (app.name or "").lower():
            return app
    return None

deadline = time.time() + 20
app = None
item = None
while time.time() < deadline and item is None:
    app = tunvale()
    item = find(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == caption)
    if item is None:
        time.sleep(0.3)
if item is None:
    print("no menu item", caption)
    sys.exit(1)
item.queryAction().doAction(0)

def lyric_list():
    return find(app, lambda n: n.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE,
                                                 pyatspi.ROLE_TREE_TABLE) and n.name == "歌词")

end = time.time() + seconds
while time.time() < end:
    lst = lyric_list()
    lines, sung = [], ""
    if lst is not None:
        for i in range(lst.childCount):
            child = lst.getChildAtIndex(i)
            if child is None:
                continue
            lines.append(child.name)
            if child.getState().contains(pyatspi.STATE_SELECTED):
                sung = child.name
    print("lines=" + "|".join(lines))
    print("sung=" + sung)
    sys.stdout.flush()
    time.sleep(0.2)
PY

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_tunvale "$tmp/lyric.tvp"
media_path=$(site_media_path "$title")
check "the song's media file is fetched" wait_for 30 logged "GET $media_path "
"$py" "$tmp/lyrics.py" "同步歌词" 9 >"$tmp/lyrics.out" 2>"$tmp/lyrics.err"
check "the lyric page is asked for the request" \
  logged "GET /m?rn=10&tn=baidump3lyric&ct=150994944&word="
check "the lyric window shows the song's lines without their tags" \
  grep -qF "lines=晨光小调 - 林晓雨|晨光照在山谷里|小河唱着歌|我们一起去远方" "$tmp/lyrics.out"
sung_lines() { grep '^sung=.' "$tmp/lyrics.out" | sort -u | wc -l; }
echo "    highlighted: $(grep '^sung=.' "$tmp/lyrics.out" | uniq | tr '\n' ' ')"
check "the highlighted line moves on while the song plays" test "$(sung_lines)" -ge 2
check "Tunvale is still running" running
import -window root "$tmp/lyrics.png" 2>/dev/null  # kept with TUNVALE_E2E_KEEP=1
stop_all

finish
