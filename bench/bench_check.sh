#!/usr/bin/env bash
# A library check: `vexalo-sync check FOLDER` over N generated small songs (MP3s of 4 KB, a third
# with an .lrc beside them, a third with SYLT and USLT frames, some with a trap) against `ffprobe`
# run over the same files in a loop, in the same run. Goal: within 2x ffprobe's time, and memory
# flat as the count grows (peak RSS at N/4 and at N songs).
# Usage: bash bench/bench_check.sh [build-dir] [N (default 2000)] [jobs (default 1)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-2000}
jobs=${3:-1}
tool=$build/cli/vexalo-sync
[ -x "$tool" ] || { echo "build vexalo-sync first ($build)" >&2; exit 1; }
command -v ffprobe >/dev/null || { echo "needs ffprobe (ffmpeg)" >&2; exit 1; }
work=$(mktemp -d /tmp/vexalo-bench-check-XXXXXX)
trap 'rm -rf "$work"' EXIT

make_songs() {  # folder count
  /usr/bin/python3 - "$root/tests/fixtures/stereo_44k.mp3" "$1" "$2" <<'PY'
import os, sys, struct
audio = open(sys.argv[1], "rb").read()[:4096]
out, count = sys.argv[2], int(sys.argv[3])
def ss(n): return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
def frame(fid, data): return fid.encode() + struct.pack(">I", len(data)) + b"\0\0" + data
for i in range(count):
    folder = "%s/artist%02d/album%02d" % (out, i % 20, i // 20 % 10)
    os.makedirs(folder, exist_ok=True)
    base = "%s/song%05d" % (folder, i)
    lrc = "".join("[00:%02d.%02d]line %d\n" % (k * 500 // 1000, k * 500 % 1000 // 10, k) for k in range(4))
    tag = b""
    if i % 3 == 1:
        # Every tenth such song's copies disagree.
        sylt = b"\0eng\x02\x01\0" + b"".join(b"line %d\0" % k + struct.pack(">I", k * 500 + (700 if i % 10 == 1 else 0))
                                           for k in range(4))
        frames = frame("SYLT", sylt) + frame("USLT", b"\0eng\0" + lrc.encode())
        tag = b"ID3\x03\0\0" + ss(len(frames)) + frames
    elif i % 3 == 2:
        open(base + ".lrc", "w").write(("[offset:+100]\n" if i % 30 == 2 else "") + lrc)
    open(base + ".mp3", "wb").write(tag + audio)
PY
}

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
peak_kb() {  # folder: the check's peak RSS in KB
  /usr/bin/time -f %M "$tool" check "$1" --jobs "$jobs" >/dev/null 2>"$work/time.txt" || true
  tail -1 "$work/time.txt"
}

quarter=$((count / 4))
make_songs "$work/quarter" "$quarter"
make_songs "$work/all" "$count"
mapfile -t files < <(find "$work/all" -name '*.mp3' | sort)
echo "${#files[@]} songs of about $(stat -c %s "${files[0]}") bytes, jobs $jobs"

t0=$(date +%s.%N)
"$tool" check "$work/all" --jobs "$jobs" >"$work/report.txt" || true
t1=$(date +%s.%N)
for f in "${files[@]}"; do ffprobe -v error -show_format -show_streams "$f" >/dev/null; done
t2=$(date +%s.%N)
ours=$(seconds "$t0" "$t1")
theirs=$(seconds "$t1" "$t2")
printf 'vexalo-sync check %s s, ffprobe loop %s s (ratio %.3f; goal 2)\n' "$ours" "$theirs" \
  "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')"
tail -10 "$work/report.txt" | head -1
printf 'peak RSS: %s KB for %d songs, %s KB for %d songs\n' "$(peak_kb "$work/quarter")" "$quarter" \
  "$(peak_kb "$work/all")" "$count"
