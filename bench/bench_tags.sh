#!/usr/bin/env bash
# Reading tags: `vexalo-sync tags` over 1,000 small tagged MP3 files (ID3v2.2, 2.3 and 2.4 tags,
# some unsynchronised, some with an ID3v1 tag too) against mutagen reading the same files, in the
# same run: one process per file (`vexalo-sync tags` against `mid3v2 --list`), and all files in one
# process (build/bench/bench_tags_read against mutagen.id3.ID3 in one Python). Goal: no slower
# than mutagen either way.
# Usage: bash bench/bench_tags.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tool=$build/cli/vexalo-sync
reader=$build/bench/bench_tags_read
[ -x "$tool" ] && [ -x "$reader" ] || { echo "build vexalo-sync and the benchmarks first ($build)" >&2; exit 1; }
command -v mid3v2 >/dev/null || { echo "needs mid3v2 (python3-mutagen)" >&2; exit 1; }
work=$(mktemp -d /tmp/vexalo-bench-read-XXXXXX)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$root/tests/fixtures/stereo_44k.mp3" "$work" <<'PY'
import sys, struct
audio = open(sys.argv[1], "rb").read()[:4096]
out = sys.argv[2]
def ss(n): return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
def frame(version, fid, data):
    if version == 2: return fid[:3].encode() + struct.pack(">I", len(data))[1:] + data
    return fid.encode() + (ss(len(data)) if version == 4 else struct.pack(">I", len(data))) + b"\0\0" + data
names22 = {"TIT2": "TT2", "TPE1": "TP1", "TALB": "TAL", "TRCK": "TRK", "TYER": "TYE", "TCON": "TCO", "COMM": "COM"}
for i in range(1000):
    version = (2, 3, 4)[i % 3]
    def f(fid, data): return frame(version, names22[fid] if version == 2 else fid, data)
    frames = (f("TIT2", b"\0Song number %d" % i) + f("TPE1", b"\x01\xff\xfeB\0a\0n\0d\0") + f("TALB", b"\0Album") +
              f("TRCK", b"\0%d/1000" % (i + 1)) + f("TDRC" if version == 4 else "TYER", b"\0" + b"2004") +
              f("TCON", b"\0(17)") + f("COMM", b"\0eng\0comment %d" % i))
    flags = 0x80 if i % 7 == 0 and version == 3 else 0
    if flags: frames = frames.replace(b"\xff", b"\xff\0")
    tag = b"ID3" + bytes([version, 0, flags]) + ss(len(frames) + 256) + frames + b"\0" * 256
    v1 = b"TAG" + (b"v1 title %d" % i).ljust(30, b"\0") + b"\0" * 94 + b"\x11" if i % 5 == 0 else b""
    open("%s/song%04d.mp3" % (out, i), "wb").write(tag + audio + v1)
PY
files=("$work"/song*.mp3)
echo "${#files[@]} files of $(stat -c %s "${files[0]}") bytes or so"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
t0=$(date +%s.%N)
for f in "${files[@]}"; do "$tool" tags "$f" >/dev/null; done
t1=$(date +%s.%N)
for f in "${files[@]}"; do mid3v2 --list "$f" >/dev/null; done
t2=$(date +%s.%N)
ours=$(seconds "$t0" "$t1")
theirs=$(seconds "$t1" "$t2")
printf 'one process per file: vexalo-sync tags %s s, mid3v2 --list %s s (ratio %.2f)\n' "$ours" "$theirs" \
  "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')"

"$reader" "${files[@]}"
/usr/bin/python3 - "${files[@]}" <<'PY'
import sys, time, mutagen.id3
files = sys.argv[1:]
start = time.perf_counter()
titled = sum(1 for f in files if "TIT2" in mutagen.id3.ID3(f))
took = time.perf_counter() - start
print("mutagen in one process: %d files (%d with a title) in %.3f s: %.1f us a file" % (len(files), titled, took, took * 1e6 / len(files)))
PY
