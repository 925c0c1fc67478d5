#!/usr/bin/env bash
# tunvale-site side by side with nginx serving the same bytes, measured by wrk
# on the loopback: the search page of a 5,000-song library and 64 KiB ranges of
# a media file, keep-alive at 1, 16 and 256 clients; then the scan of the same
# library (build/bench/bench_sitescan) and the time Brotli adds to a 3 KB page.
# Prints one table. Talks to the site over HTTP only, so any build of it does.
#
#   scripts/bench-site.sh [BUILD_DIR] [SECONDS] [TURNS]
#
# SECONDS (default 5) is the length of each wrk run; each figure is the median
# of TURNS (default 3) interleaved turns of the site and nginx, the ratio the
# median of the per-turn ratios. Everything it starts ends
# with it; nothing listens beyond 127.0.0.1. Needs nginx, wrk, ffmpeg, curl and
# python3 (scripts/install-deps.sh --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${2:-5}
turns=${3:-3}
site=$build/program/tunvale-site
scan_bench=$build/bench/bench_sitescan
[ -x "$site" ] || { echo "no $site: build first" >&2; exit 1; }
for tool in nginx wrk ffmpeg curl python3; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] \
        || { echo "$tool is needed (scripts/install-deps.sh --bench)" >&2; exit 1; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

. "$here/scripts/site-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-bench-site.XXXXXX")
nginx_pid=""
cleanup() {
    trap '' INT TERM HUP # a second signal must not cut the cleanup short
    stop_site
    if [ -n "$nginx_pid" ]; then
        kill -TERM "$nginx_pid" 2>/dev/null || true
        for ((i = 0; i < 50; i++)); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
# The site's scan index goes to a cache folder of this run, not the user's.
export XDG_CACHE_HOME=$work/cache
limit=$((seconds + 20)) # the longest any one wrk or curl may take

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# The library: 5,000 one-second songs with ID3v2.4 UTF-8, ID3v2.3 UTF-16 and
# ID3v1 GBK tags, singer/album folders, lyrics beside one in ten, and one
# four-minute song for the ranges. "月光" is in the titles of 15 songs (the
# search page), "晨星" in one (the 3 KB page).
library=$work/library
mkdir -p "$library" "$work/static/media"
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:duration=1" -ac 1 \
    -b:a 32k -map_metadata -1 -id3v2_version 0 "$work/short.mp3"
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=330:duration=240" -ac 2 \
    -b:a 128k -map_metadata -1 -id3v2_version 0 "$work/long.mp3"
python3 - "$library" "$work/short.mp3" "$work/long.mp3" <<'EOF'
import os, random, struct, sys

library, short, long_ = sys.argv[1:]
audio = open(short, "rb").read()
random.seed(22)

def syncsafe(n):
    return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])

def id3v24(fields):
    frames = b""
    for fid, text in fields:
        body = b"\x03" + text.encode("utf-8")
        frames += fid.encode() + syncsafe(len(body)) + b"\0\0" + body
    return b"ID3\x04\x00\x00" + syncsafe(len(frames)) + frames

def id3v23(fields):
    frames = b""
    for fid, text in fields:
        body = b"\x01\xff\xfe" + text.encode("utf-16-le")
        frames += fid.encode() + struct.pack(">I", len(body)) + b"\0\0" + body
    return b"ID3\x03\x00\x00" + syncsafe(len(frames)) + frames

def id3v1(title, artist, album):
    pad = lambda t: t.encode("gbk")[:30].ljust(30, b"\0")
    return b"TAG" + pad(title) + pad(artist) + pad(album) + b"\0" * 34 + b"\xff"

words = ("春风 细雨 远方 故乡 青春 回忆 海边 山谷 流星 花开 雪落 夜空 梦想 旅途 "
         "晚霞 白云 秋天 小河 灯火 心愿 时间 约定 告别 相遇 彩虹 微笑 城市 岁月").split()
latin = ("River Summer Night Ferry Blue Lantern Quiet Harbor Golden Road Silver "
         "Morning Rain Paper Heart Wild Garden Echo Stone Window Letter").split()
surnames = list("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗")
given = list("晓雨远航思琪子涵梓萱浩然宇轩欣怡俊杰雅婷嘉豪")
singers = []
for i in range(200):
    singers.append(random.choice(surnames) + random.choice(given) + random.choice(given))
for i in range(40):
    singers.append(random.choice(latin) + " " + random.choice(latin) + "s")
for i in range(10):
    singers.append("さくら" + random.choice("あいうえおかきくけこ"))
singers = sorted(set(singers))

songs = 5000
moon = set(random.sample(range(songs), 15))
star = random.choice([i for i in range(songs) if i not in moon])
for i in range(songs):
    singer = singers[i % len(singers)]
    # Two albums a singer, about ten songs an album, as folders of real libraries hold.
    side = (i // len(singers)) % 2
    album = singer + (" " + words[i % len(singers) % len(words)] + "集" if side else " Album")
    if i in moon:
        title = "月光" + random.choice(words)
    elif i == star:
        title = "晨星" + random.choice(words)
    elif i % 4 == 0:
        title = " ".join(random.sample(latin, 2)) + " " + str(i)
    else:
        title = random.choice(words) + random.choice(words) + str(i)
    folder = os.path.join(library, singer.replace("/", " "), album.replace("/", " "))
    os.makedirs(folder, exist_ok=True)
    name = os.path.join(folder, "%04d %s.mp3" % (i, title))
    fields = [("TIT2", title), ("TPE1", singer), ("TALB", album)]
    with open(name, "wb") as f:
        if i % 10 == 9:
            f.write(audio + id3v1(title, singer, album))
        elif i % 2:
            f.write(id3v23(fields) + audio)
        else:
            f.write(id3v24(fields) + audio)
    if i % 10 == 3:
        with open(name[:-4] + ".lrc", "w", encoding="utf-8") as f:
            f.write("[ti:%s]\n[00:00.00]%s\n[00:00.50]%s\n" % (title, title, singer))
with open(os.path.join(library, "长曲.mp3"), "wb") as f:
    f.write(id3v24([("TIT2", "长曲"), ("TPE1", "林晓雨"), ("TALB", "长曲集")]))
    f.write(open(long_, "rb").read())
EOF

# The scan: the site's first start and its restart against the tag reader alone.
scan_line="scan: no $scan_bench (built with the tests)"
if [ -x "$scan_bench" ]; then
    TUNVALE_BENCH_LIBRARY=$library timeout 600 "$scan_bench" --benchmark_format=json \
        >"$work/scan.json" 2>"$work/scan.log" || true
    scan_line=$(python3 - "$work/scan.json" <<'EOF' || echo "scan: the benchmark failed"
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print("| start on %d songs (no scan index) | %.0f ms = %.2fx |"
      " walk + TagLib scan, one thread, %.0f ms |"
      % (b["songs"], b["start_ms"], b["start_ratio"], b["anchor_ms"]))
print("| restart on the same folder | %.1f ms = %.3fx (%.3fx the start) |"
      " walk + TagLib scan |" % (b["restart_ms"], b["restart_ratio"], b["restart_to_start"]))
EOF
)
fi

site_port=$(free_port)
start_site "$site" "$library" "127.0.0.1:$site_port" "$work/site.log" 120
base=http://127.0.0.1:$site_port
gbk() { # TEXT: its GBK bytes percent-encoded, as Tunvale asks for a word
    python3 -c 'import sys, urllib.parse
print(urllib.parse.quote(sys.argv[1].encode("gbk")))' "$1"
}
search_path="/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=$(gbk 月光)&lm=-1"
small_path="/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=$(gbk 晨星)&lm=-1"
timeout "$limit" curl -sf -o "$work/static/search.html" "$base$search_path"
long_id=$(grep -o '/media/[0-9a-f]*\.mp3' <(timeout "$limit" curl -sf "$base$(
    echo "/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=$(gbk 长曲)&lm=-1")") | head -1)
[ -n "$long_id" ] || { echo "the long song is not found on the site" >&2; exit 1; }
cp "$library/长曲.mp3" "$work/static/media/long.mp3"
media_size=$(stat -c %s "$work/static/media/long.mp3")
search_size=$(stat -c %s "$work/static/search.html")
small_size=$(timeout "$limit" curl -sf "$base$small_path" | wc -c)

nginx_port=$(free_port)
mkdir -p "$work/nginx/temp"
{
    [ "$(id -u)" -eq 0 ] && echo "user root;"
    cat <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    tcp_nodelay on;
    # The site's own bound on requests per connection, so both run under the
    # same connection policy (also nginx's default).
    keepalive_requests 1000;
    client_body_temp_path $work/nginx/temp/body;
    proxy_temp_path $work/nginx/temp/proxy;
    fastcgi_temp_path $work/nginx/temp/fastcgi;
    uwsgi_temp_path $work/nginx/temp/uwsgi;
    scgi_temp_path $work/nginx/temp/scgi;
    types { text/html html; audio/mpeg mp3; }
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/static;
    }
}
EOF
} >"$work/nginx/nginx.conf"
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/start.log" &
nginx_pid=$!
for ((i = 0; i < 100; i++)); do
    curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/search.html" && break
    kill -0 "$nginx_pid" 2>/dev/null || { cat "$work/nginx/start.log" >&2; exit 1; }
    sleep 0.1
done
cmp -s "$work/static/search.html" <(curl -sf "http://127.0.0.1:$nginx_port/search.html") \
    || { echo "nginx does not serve the saved search page" >&2; exit 1; }

cat >"$work/range.lua" <<'EOF'
-- A random 64 KiB range of the media file per request.
local size = tonumber(os.getenv("BENCH_MEDIA_SIZE"))
local chunk = 65536
local counter = 0
setup = function(thread) counter = counter + 1; thread:set("seed", counter) end
init = function() math.randomseed(seed * 7919 + os.time()) end
request = function()
    local start = math.random(0, math.floor(size / chunk) - 1) * chunk
    return wrk.format("GET", nil, {["Range"] = "bytes=" .. start .. "-" .. (start + chunk - 1)})
end
EOF
export BENCH_MEDIA_SIZE=$media_size

# wrk_run CLIENTS URL [wrk options...]: prints "REQ_PER_S P50_MS P99_MS ERRORS".
wrk_run() {
    local clients=$1 url=$2 threads
    shift 2
    threads=$((clients < 8 ? clients : 8))
    timeout "$limit" wrk -t "$threads" -c "$clients" -d "${seconds}s" --latency "$@" "$url" \
        >"$work/wrk.out" 2>&1 || true
    python3 - "$work/wrk.out" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
def ms(value):
    m = re.match(r"([\d.]+)(us|ms|s|m)$", value)
    return float(m.group(1)) * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[m.group(2)]
rps = re.search(r"Requests/sec:\s+([\d.]+)", text)
p50 = re.search(r"^\s+50%\s+(\S+)", text, re.M)
p99 = re.search(r"^\s+99%\s+(\S+)", text, re.M)
errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", text))
bad = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
errors += int(bad.group(1)) if bad else 0
if not (rps and p50 and p99):
    print("0 0 0 failed")
else:
    print("%s %.2f %.2f %d" % (rps.group(1), ms(p50.group(1)), ms(p99.group(1)), errors))
EOF
}

rows=()
measure() { # NAME SITE_URL NGINX_URL [wrk options...]
    local name=$1 site_url=$2 nginx_url=$3 clients turn
    shift 3
    for clients in 1 16 256; do
        : >"$work/turns"
        # Interleaved turns, the first server of a turn taking turns too, so
        # that a change of the machine's load falls on both alike.
        for ((turn = 0; turn < turns; turn++)); do
            if ((turn % 2 == 0)); then
                wrk_run "$clients" "$site_url" "$@" >"$work/site.row"
                wrk_run "$clients" "$nginx_url" "$@" >"$work/nginx.row"
            else
                wrk_run "$clients" "$nginx_url" "$@" >"$work/nginx.row"
                wrk_run "$clients" "$site_url" "$@" >"$work/site.row"
            fi
            echo "$(cat "$work/site.row") $(cat "$work/nginx.row")" >>"$work/turns"
        done
        rows+=("$(python3 - "$name" "$clients" "$work/turns" <<'EOF'
import statistics, sys
name, clients, path = sys.argv[1:]
turns = [line.split() for line in open(path) if line.strip()]
def med(i):
    values = [float(t[i]) for t in turns]
    return statistics.median(values) if values else 0.0
ratios = [float(t[0]) / float(t[4]) for t in turns if float(t[4]) > 0]
ratio = statistics.median(ratios) if ratios else 0.0
def errors(i):  # "failed" (wrk printed no figures) counts as one error
    return sum(int(t[i]) if t[i].isdigit() else 1 for t in turns)
print("| %s | %s | %.0f | %.0f | %.3fx | %.2f / %.2f ms | %.2f / %.2f ms | %d / %d |"
      % (name, clients, med(0), med(4), ratio, med(1), med(2), med(5), med(6),
         errors(3), errors(7)))
EOF
)")
    done
}

measure "search page ($((search_size / 100))00 B)" "$base$search_path" \
    "http://127.0.0.1:$nginx_port/search.html"
measure "media, 64 KiB ranges" "$base$long_id" "http://127.0.0.1:$nginx_port/media/long.mp3" \
    -s "$work/range.lua"

# Brotli: the same 3 KB page asked by one client with and without
# "Accept-Encoding: br"; the difference of the medians is the compression.
encoding=$(timeout "$limit" curl -s -o /dev/null -D - -H 'Accept-Encoding: br' "$base$small_path" \
    | tr -d '\r' | awk -F': ' 'tolower($1) == "content-encoding" {print $2}')
wrk_run 1 "$base$small_path" >"$work/plain.row"
wrk_run 1 "$base$small_path" -H 'Accept-Encoding: br' >"$work/brotli.row"
read -r -a plain <"$work/plain.row"
read -r -a brotli <"$work/brotli.row"
brotli_line=$(python3 -c '
import sys
size, enc, p, b = sys.argv[1], sys.argv[2] or "none", float(sys.argv[3]), float(sys.argv[4])
print("| search page of %s B asked with Accept-Encoding: br (Content-Encoding: %s) | "
      "%.2f ms more at the median (%.2f against %.2f ms) |" % (size, enc, b - p, b, p))
' "$small_size" "${encoding:-}" "${plain[1]}" "${brotli[1]}")

echo
echo "tunvale-site against nginx 127.0.0.1, wrk keep-alive, ${seconds} s per run," \
    "medians of $turns interleaved turns, $(nproc) cores"
echo
echo "| measure | clients | Tunvale req/s | nginx req/s | ratio |" \
    "Tunvale p50 / p99 | nginx p50 / p99 | errors |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "| measure | Tunvale | anchor |"
echo "|---|---|---|"
echo "$scan_line"
echo "$brotli_line"
