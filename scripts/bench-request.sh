#!/usr/bin/env bash
# Request latency: from the search page's GET to the song's media GET, as the
# site sees them, for (a) a playlist given on the command line, (b) a request
# typed into the request box (xdotool), and, as the anchor, mpv's own
# "loadfile" of the same media address (from the command to the GET). A small
# timing front in Python sits before tunvale-site: it passes the bytes of
# every connection, the search page's included, on to the real site and the
# site's answer back as it came (compressed when the site compresses it), and
# stamps each request head as its bytes arrive. Every trial starts a fresh process. The three
# trials of a turn run one after the other; prints the medians and the median
# of the per-turn ratios to mpv's trial of the same turn.
#
#   scripts/bench-request.sh [BUILD_DIR] [TRIALS]     (needs Xvfb, xdotool, mpv, python3)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
trials=${2:-9}
[ -x "$build/program/tunvale" ] || { echo "no $build/program/tunvale: build first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is needed as the anchor" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build" "$trials"
fi

work=$(mktemp -d)
site_pid=""
trap '[ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null; rm -rf "$work"' EXIT
"$here/scripts/make-demo-library.sh" "$work/library" >/dev/null
"$build/program/tunvale-site" --library "$work/library" --listen 127.0.0.1:0 2>"$work/site.log" &
site_pid=$!
for _ in $(seq 300); do
    grep -q 'listening on' "$work/site.log" && break
    sleep 0.1
done
site=$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$work/site.log" | grep -o '[0-9]*$')
[ -n "$site" ] || { echo "tunvale-site did not start" >&2; cat "$work/site.log" >&2; exit 1; }

python3 - "$build/program" "$work" "$site" "$trials" <<'PY'
import http.client, json, os, shutil, signal, socket, statistics
import subprocess, sys, threading, time, urllib.parse

program, work, site_port, trials = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# A Latin title: xdotool types it reliably.
title = "Blue Lanterns"
word = urllib.parse.quote(title.encode("gbk"))
stamps = []          # (path, monotonic ns) of every request, as it arrives
stamped = threading.Condition()

# The front passes bytes, not requests: each connection to it gets one to the
# site, and what either side sends goes on at once (Nagle off both ways), so
# the front adds a copy per read and nothing else. It reads the request heads
# going by (GETs carry no body) to stamp their targets as their bytes arrive.
def stamp_heads(pending, now):
    while True:
        end = pending.find(b"\r\n\r\n")
        if end < 0:
            return pending
        parts = pending[:pending.find(b"\r\n")].split(b" ")
        if len(parts) >= 2:
            with stamped:
                stamps.append((parts[1].decode("latin-1"), now))
                stamped.notify_all()
        pending = pending[end + 4:]

def shut(*sockets):
    for s in sockets:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

def pump(source, sink):
    try:
        while True:
            data = source.recv(262144)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    shut(sink, source)

def carry(client):
    upstream = socket.create_connection(("127.0.0.1", site_port))
    for s in (client, upstream):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
    pending = b""
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            now = time.monotonic_ns()
            upstream.sendall(data)
            pending = stamp_heads(pending + data, now)
    except OSError:
        pass
    shut(upstream, client)

def fetch(path):
    connection = http.client.HTTPConnection("127.0.0.1", site_port, timeout=30)
    connection.request("GET", path, headers={"Host": "127.0.0.1:%d" % front_port})
    response = connection.getresponse()
    return response.status, response.getheaders(), response.read()

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(64)
front_port = listener.getsockname()[1]

def accept_forever():
    while True:
        client, _ = listener.accept()
        threading.Thread(target=carry, args=(client,), daemon=True).start()

threading.Thread(target=accept_forever, daemon=True).start()
host = "127.0.0.1:%d" % front_port
search = "/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=%s&lm=-1" % word
status, _, page = fetch(search)
assert status == 200, status
media = page.split(b"/media/", 1)[1].split(b'"', 1)[0].split(b"'", 1)[0]
media = "/media/" + media.decode()

def wait_for(test, seconds):
    deadline = time.monotonic() + seconds
    with stamped:
        while not test():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            stamped.wait(left)
    return True

def first(path_test, after):
    for path, t in stamps[after:]:
        if path_test(path):
            return t
    return None

def tunvale_folder():
    folder = os.path.join(work, "tunvale")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(program, folder)
    for name in ("list_history.txt", "HistoryList.txt", "Song_history.txt"):
        try:
            os.remove(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    ini = "[站点]\r\n搜索站点=%s\r\n排行站点=%s\r\n" % (host, host)
    with open(os.path.join(folder, "tvl.ini"), "wb") as f:
        f.write(ini.encode("gbk"))
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home,
               TUNVALE_MPV_OPTIONS="ao=null")
    return folder, env

def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()

def search_to_media(start):
    is_search = lambda p: p.startswith("/m?")
    is_media = lambda p: p.startswith(media)
    if not wait_for(lambda: first(is_media, start) is not None, 60):
        return None
    return (first(is_media, start) - first(is_search, start)) / 1e6

def command_line_trial():
    folder, env = tunvale_folder()
    playlist = os.path.join(work, "one.tvp")
    with open(playlist, "wb") as f:
        f.write(("5,1\r\ncw 0,21\r\n1,0,%s\r\n" % title).encode("gbk"))
    start = len(stamps)
    process = subprocess.Popen([os.path.join(folder, "tunvale"), playlist], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return search_to_media(start)
    finally:
        stop(process)

def window_of(pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.02)
    return None

def typed_trial():
    folder, env = tunvale_folder()
    start = len(stamps)
    process = subprocess.Popen([os.path.join(folder, "tunvale")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(process.pid)
        if not window:
            return None
        time.sleep(1)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        subprocess.run(["xdotool", "type", "--delay", "30", title], check=True)
        time.sleep(1)  # a user types for a while before pressing Enter
        subprocess.run(["xdotool", "key", "Return"], check=True)
        return search_to_media(start)
    finally:
        stop(process)

def mpv_trial():
    sock = os.path.join(work, "mpv.sock")
    if os.path.exists(sock):
        os.remove(sock)
    process = subprocess.Popen(["mpv", "--idle", "--no-video", "--ao=null", "--no-config",
                                "--input-ipc-server=" + sock],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        client = socket.socket(socket.AF_UNIX)
        deadline = time.monotonic() + 30
        while True:
            try:
                client.connect(sock)
                break
            except OSError:
                if time.monotonic() > deadline:
                    return None
                time.sleep(0.02)
        time.sleep(0.5)
        start = len(stamps)
        command = json.dumps({"command": ["loadfile", "http://%s%s" % (host, media)]}) + "\n"
        sent = time.monotonic_ns()
        client.sendall(command.encode())
        if not wait_for(lambda: first(lambda p: p.startswith(media), start) is not None, 60):
            return None
        return (first(lambda p: p.startswith(media), start) - sent) / 1e6
    finally:
        stop(process)

results = {"command line": [], "typed": [], "mpv loadfile": []}
ratios = {"command line": [], "typed": []}
for _ in range(trials):
    turn = {}
    for name, trial in (("command line", command_line_trial), ("typed", typed_trial),
                        ("mpv loadfile", mpv_trial)):
        ms = trial()
        if ms is not None:
            results[name].append(ms)
            turn[name] = ms
    for name in ratios:
        if name in turn and turn.get("mpv loadfile"):
            ratios[name].append(turn[name] / turn["mpv loadfile"])
print("trials: %d (media %s); every request through the real site" % (trials, media))
for name, values in results.items():
    if values:
        print("%-13s to the media GET, median %6.2f ms  (min %.2f, max %.2f, n %d)" % (
            name, statistics.median(values), min(values), max(values), len(values)))
    else:
        print("%-13s no trial completed" % name)
for name, values in ratios.items():
    if values:
        print("%-13s / mpv loadfile, median of per-turn ratios %.2fx (n %d)" % (
            name, statistics.median(values), len(values)))
PY
