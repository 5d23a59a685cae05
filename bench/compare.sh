#!/usr/bin/env bash
# Times lingofold against its floors, side by side in one run:
#   start-up    `lingofold --version` against a static C program that prints a line
#   exchange    one translation against the local test relay, against curl making the same POST
#   memory      peak resident memory of both (/usr/bin/time -v)
# Usage: bench/compare.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-50}"
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
for tool in hyperfine:hyperfine /usr/bin/time:time curl:curl; do
  command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${tool##*:}" >/dev/null
done
"$root/scripts/setup-debian"
build="$root/build-bench"
bench=OFF; [ -f "$root/bench/CMakeLists.txt" ] && bench=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLINGOFOLD_BENCH="$bench" >/dev/null
cmake --build "$build" --target lingofold test_relay_server >/dev/null
work="$(mktemp -d)"
relay_pid=""
cleanup() { [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
gcc -O2 -static "$root/bench/hello.c" -o "$work/hello"
bin="$build/lingofold/lingofold"
mkdir -p "$work/home"
export HOME="$work/home" LOGURU_LEVEL=INFO

mean() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["mean"])' "$@"; }
ratio() { python3 -c 'import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print(f"{a*1000:.2f} ms vs {b*1000:.2f} ms: ratio {a/b:.2f}")' "$@"; }
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }

echo "== start-up"
hyperfine -N -w 5 -r "$runs" --export-json "$work/startup.json" "$bin --version" "$work/hello" >/dev/null
echo "lingofold --version vs static C: $(ratio "$(mean "$work/startup.json" 0)" "$(mean "$work/startup.json" 1)")"

echo "== exchange (TLS, local relay)"
mkfifo "$work/relay_in"
"$build/tests/support/test_relay_server" < "$work/relay_in" > "$work/relay_out" &
relay_pid=$!
exec 3>"$work/relay_in"
for _ in $(seq 50); do [ "$(wc -l < "$work/relay_out")" -ge 2 ] && break; sleep 0.1; done
base="$(sed -n 1p "$work/relay_out")" ca="$(sed -n 2p "$work/relay_out")"
export LINGOFOLD_RELAY_URL="$base" SSL_CERT_FILE="$ca" OPENAI_ACCESS_TOKEN="bench-token"
# The same bytes lingofold sends, for curl.
printf '%s' '{"action": "next", "messages": [{"id": "aaaaaaaa-aaaa-1aaa-8aaa-aaaaaaaaaaaa", "author": {"role": "user"}, "role": "user", "content": {"content_type": "text", "parts": ["hello"]}}], "parent_message_id": "", "conversation_id": "cccccccc-cccc-1ccc-8ccc-cccccccccccc", "model": "text-davinci-002-render"}' > "$work/body"
curl_cmd="curl -sS -o /dev/null --http1.1 --cacert $ca -H 'Authorization: Bearer bench-token' -H 'content-type: application/json' --data-binary @$work/body $base/api/conversation"
# No clipboard in a benchmark: the copy is skipped with a warning.
env -u DISPLAY -u WAYLAND_DISPLAY true
hyperfine -w 3 -r "$runs" --export-json "$work/exchange.json" \
  "env -u DISPLAY -u WAYLAND_DISPLAY $bin hello" "$curl_cmd" >/dev/null 2>&1
echo "lingofold hello vs curl: $(ratio "$(mean "$work/exchange.json" 0)" "$(mean "$work/exchange.json" 1)")"

echo "== peak memory (KiB)"
echo "lingofold --version: $(peak_kb "$bin" --version)   static C: $(peak_kb "$work/hello")"
echo "lingofold hello: $(peak_kb env -u DISPLAY -u WAYLAND_DISPLAY "$bin" hello)   curl: $(peak_kb sh -c "$curl_cmd")"
exec 3>&-

if [ -x "$build/bench/answer_bench" ]; then
  echo "== answer reading"
  "$build/bench/answer_bench" --benchmark_counters_tabular=true
fi
