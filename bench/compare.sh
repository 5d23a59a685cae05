#!/usr/bin/env bash
# Times lingofold against its floors, side by side in one run:
#   start-up    `lingofold --version` against a static C program that prints a line
#   exchange    one translation against the local test relay, against curl making the
#               same POST with the same CA file
#   memory      peak resident memory of both (/usr/bin/time -v)
#   reading     the answer reading at 1 KiB, 1 MiB and 64 MiB, in MB/s (bench/answer_bench)
# A pair runs interleaved, in rounds of a few runs of each, A first in one round
# and B first in the next, so that a machine that gets busier or quieter
# meanwhile weighs on both alike; the figures are medians, with the spread
# between the quartiles as the noise.
# Usage: bench/compare.sh [RUNS]   (LINGOFOLD_BENCH_BUILD: the build folder, default build-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-100}"
round=5
rounds=$(( (runs + round - 1) / round ))
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
for tool in hyperfine:hyperfine /usr/bin/time:time curl:curl python3:python3; do
  command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${tool##*:}" >/dev/null
done
"$root/scripts/setup-debian"
build="${LINGOFOLD_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLINGOFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target lingofold test_relay_server answer_bench >/dev/null
work="$(mktemp -d)"
relay_pid=""
cleanup() { [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
gcc -O2 -static "$root/bench/hello.c" -o "$work/hello"
bin="$build/lingofold/lingofold"
mkdir -p "$work/home"
# No clipboard in a benchmark: the copy is skipped with a warning, for both runs alike.
unset DISPLAY WAYLAND_DISPLAY
export HOME="$work/home" LOGURU_LEVEL=INFO

# pair NAME A B: hyperfine on A and B (no shell) in interleaved rounds; leaves
# NAME.<round>.json.
pair() {
  local name="$1" a="$2" b="$3" i
  hyperfine -N -w 5 -r 5 "$a" "$b" >/dev/null 2>&1 || { echo "hyperfine failed on: $a / $b" >&2; exit 1; }
  for i in $(seq "$rounds"); do
    if [ $((i % 2)) -eq 1 ]; then set -- "$a" "$b"; else set -- "$b" "$a"; fi
    hyperfine -N -w 1 -r "$round" --export-json "$work/$name.$i.json" "$1" "$2" >/dev/null 2>&1 ||
      { echo "hyperfine failed on: $1 / $2" >&2; exit 1; }
  done
}
# peaks NAME CMD...: the peak resident set of CMD, once a line, over several runs.
peaks() {
  local name="$1"; shift
  for _ in $(seq 9); do
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
  done > "$work/$name.rss"
}

echo "== start-up: lingofold --version against a static C program ($runs runs each)"
pair startup "$bin --version" "$work/hello"
peaks version "$bin" --version
peaks hello "$work/hello"

echo "== exchange: one translation against the local test relay over TLS, against curl"
mkfifo "$work/relay_in"
"$build/tests/support/test_relay_server" < "$work/relay_in" > "$work/relay_out" &
relay_pid=$!
exec 3>"$work/relay_in"
for _ in $(seq 50); do [ "$(wc -l < "$work/relay_out")" -ge 2 ] && break; sleep 0.1; done
base="$(sed -n 1p "$work/relay_out")" ca="$(sed -n 2p "$work/relay_out")"
export LINGOFOLD_RELAY_URL="$base" SSL_CERT_FILE="$ca" OPENAI_ACCESS_TOKEN="bench-token"
# The same bytes lingofold sends, for curl.
printf '%s' '{"action": "next", "messages": [{"id": "aaaaaaaa-aaaa-1aaa-8aaa-aaaaaaaaaaaa", "author": {"role": "user"}, "role": "user", "content": {"content_type": "text", "parts": ["hello"]}}], "parent_message_id": "", "conversation_id": "cccccccc-cccc-1ccc-8ccc-cccccccccccc", "model": "text-davinci-002-render"}' > "$work/body"
curl_args=(curl -sS -o /dev/null --http1.1 --cacert "$ca" -H "Authorization: Bearer bench-token"
           -H "content-type: application/json" --data-binary "@$work/body" "$base/api/conversation")
curl_cmd="curl -sS -o /dev/null --http1.1 --cacert $ca -H 'Authorization: Bearer bench-token' -H 'content-type: application/json' --data-binary @$work/body $base/api/conversation"

# Both must succeed, and verify the relay with the same CA file and nothing else.
"$bin" hello > "$work/reply" 2>/dev/null || { echo "lingofold hello failed against the relay" >&2; exit 1; }
[ "$(sed -n 2p "$work/reply")" = "Good morning" ] || { echo "lingofold did not print the relay's reply" >&2; exit 1; }
"${curl_args[@]}" || { echo "curl failed against the relay" >&2; exit 1; }
if command -v strace >/dev/null; then
  ca_read() { strace -f -e trace=openat,open -o "$work/trace" "$@" >/dev/null 2>&1 || true
              grep -v ENOENT "$work/trace" | grep -oE '"[^"]*(\.pem|\.crt|/etc/ssl/certs/[^"]*)"' | sort -u | tr '\n' ' '; }
  lingofold_ca="$(ca_read "$bin" hello)" curl_ca="$(ca_read "${curl_args[@]}")"
  echo "CA files read: lingofold $lingofold_ca; curl $curl_ca"
  [ "$lingofold_ca" = "$curl_ca" ] || { echo "the two read different CA files" >&2; exit 1; }
else
  echo "CA file: $ca for both (strace is not installed to confirm what each reads)"
fi
pair exchange "$bin hello" "$curl_cmd"
peaks lingofold_hello "$bin" hello
peaks curl "${curl_args[@]}"
exec 3>&-

echo "== answer reading (bench/answer_bench)"
"$build/bench/answer_bench" --benchmark_filter='^answer_reading/' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$work/reading.json" 2>/dev/null

python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])

def times(name, command):
    t = []
    for part in range(1, rounds + 1):
        for r in json.load(open(f"{work}/{name}.{part}.json"))["results"]:
            if r["command"] == command.strip():
                t += r["times"]
    return t

def figure(t):
    q = statistics.quantiles(t, n=4)
    return q[1], (q[2] - q[0]) / q[1]

def commands(name):
    return [r["command"] for r in json.load(open(f"{work}/{name}.1.json"))["results"]]

def rss(name):
    return statistics.median(int(line) for line in open(f"{work}/{name}.rss") if line.strip())

def side(label, a_name, a, b_name, b, unit, target):
    ratio = a / b
    mark = "met" if ratio <= target else "MISSED"
    print(f"{label:10s} {a_name} {a:8.2f} {unit}   {b_name} {b:8.2f} {unit}   ratio {ratio:5.2f}   target <= {target:g}: {mark}")

print("\n== side by side (medians; noise = interquartile range / median)")
for name, label, target, names in (("startup", "start-up", 3.0, ("lingofold --version", "static C")),
                                   ("exchange", "exchange", 1.0, ("lingofold hello", "curl"))):
    a_cmd, b_cmd = commands(name)
    (a, a_noise), (b, b_noise) = figure(times(name, a_cmd)), figure(times(name, b_cmd))
    side(label, names[0], a * 1000, names[1], b * 1000, "ms", target)
    print(f"{'':10s} noise {a_noise:.0%} and {b_noise:.0%} over {len(times(name, a_cmd))} runs each")
side("memory", "lingofold hello", rss("lingofold_hello") / 1024, "curl", rss("curl") / 1024, "MiB", 1.0)
print(f"{'':10s} lingofold --version {rss('version') / 1024:.2f} MiB, static C {rss('hello') / 1024:.2f} MiB (peak RSS, median of 9)")

rates = {}
for b in json.load(open(f"{work}/reading.json"))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        size = int(b["run_name"].split("/")[1])
        rates[size] = (b["bytes_per_second"] / 1e6, b["real_time"], b["answer_bytes"])
line = "   ".join(f"{label} {rates[size][0]:7.1f} MB/s" for size, label in ((1 << 10, "1 KiB"), (1 << 20, "1 MiB"), (64 << 20, "64 MiB")))
print(f"{'reading':10s} {line}")
per_byte = lambda size: rates[size][1] / rates[size][2]
print(f"{'':10s} time per byte, 64 MiB against 1 MiB: {per_byte(64 << 20) / per_byte(1 << 20):.2f}; "
      f"1 MiB against 1 KiB: {per_byte(1 << 20) / per_byte(1 << 10):.2f} (1.00 is linear)")
EOF
