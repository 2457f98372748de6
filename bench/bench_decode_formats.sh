#!/usr/bin/env bash
# Decoding songs of other formats than MP3: `vexalo-sync decode` on a 10-minute 44.1 kHz 16-bit
# stereo FLAC and a 10-minute 48 kHz stereo Opus, against `ffmpeg -i SONG -f null -` on the same
# file (goal: at most 1.2x its CPU time), and the decode's peak memory against 40 MB + 1.1 x the
# song buffer it fills. The programs run in turn, RUNS times each, so that load from elsewhere
# falls on all of them alike; the summary gives mean and best wall time, best CPU time (user +
# system) and peak RSS. Exit status 1 when a goal is missed.
# Usage: bash bench/bench_decode_formats.sh [BUILD_DIR]   (default: build; RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
tool=$build/cli/vexalo-sync
[ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 1; }
for p in sox ffmpeg; do
  command -v "$p" >/dev/null || { echo "missing program: $p" >&2; exit 1; }
done

flac=/tmp/vexalo-bench-10min.flac
opus=/tmp/vexalo-bench-10min.opus
if [ ! -s "$flac" ] || [ ! -s "$opus" ]; then
  wav=$(mktemp /tmp/vexalo-bench-XXXXXX.wav)
  # Pink noise has a music-like spectrum, so prediction and transforms do real work.
  sox -n -r 44100 -b 16 -c 2 "$wav" synth 600 pinknoise gain -8
  sox "$wav" "$flac"
  ffmpeg -v error -y -i "$wav" -c:a libopus -b:a 128k "$opus"
  rm -f "$wav"
fi

results=$(mktemp /tmp/vexalo-bench-XXXXXX.txt)
trap 'rm -f "$results"' EXIT
run() {  # name command...
  local name=$1
  shift
  /usr/bin/time -f "$name %e %U %S %M" "$@" 2>>"$results" >/dev/null
}
for song in "$flac" "$opus"; do
  kind=${song##*.}
  echo "song: $song ($(stat -c %s "$song") bytes)"
  "$tool" decode "$song" | sed 's/^/  /'
  stored=$("$tool" decode "$song" | sed -n 's/^storedBytes: //p')
  echo "stored $kind $stored" >>"$results"
  cat "$song" >/dev/null  # warm the page cache
  for _ in $(seq "$runs"); do
    run "vexalo-$kind" "$tool" decode "$song"
    run "ffmpeg-$kind" ffmpeg -nostdin -v error -i "$song" -f null -
  done
done

/usr/bin/python3 - "$results" "$runs" <<'PY'
import sys
rows, stored = {}, {}
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) == 3 and f[0] == "stored":
        stored[f[1]] = int(f[2])
    elif len(f) == 5 and "-" in f[0]:
        rows.setdefault(f[0], []).append((float(f[1]), float(f[2]) + float(f[3]), int(f[4])))
def stats(name):
    r = rows[name]
    return sum(x[0] for x in r) / len(r), min(x[0] for x in r), min(x[1] for x in r), max(x[2] for x in r)
missed = False
print(f"\n{sys.argv[2]} runs each")
print(f"{'':14s} {'mean wall':>9s} {'best wall':>9s} {'best cpu':>8s} {'peak RSS':>10s}")
for kind in ("flac", "opus"):
    ours, theirs = stats("vexalo-" + kind), stats("ffmpeg-" + kind)
    for name, s in (("vexalo-" + kind, ours), ("ffmpeg-" + kind, theirs)):
        print(f"{name:14s} {s[0]:8.3f}s {s[1]:8.3f}s {s[2]:7.3f}s {s[3]/1024:7.1f} MiB")
    ratio = ours[2] / theirs[2]
    limit = 40e6 + 1.1 * stored[kind]
    peak = ours[3] * 1024
    print(f"  {kind}: CPU {ratio:.3f}x ffmpeg's (goal 1.2x); peak {peak/1e6:.1f} MB for {stored[kind]/1e6:.1f} MB "
          f"of samples (goal {limit/1e6:.1f} MB)")
    missed |= ratio > 1.2 or peak > limit
sys.exit(1 if missed else 0)
PY
