#!/usr/bin/env bash
# Peak memory of reading a 50 MB TTML document: `vexalo-sync convert` of it to LRC, measured with
# /usr/bin/time -v, in three encodings (UTF-8 with an accented word, pure ASCII, CP949 Hangul).
# Goal: peak resident memory within 3x the input's size. Exit status 1 when a goal is missed.
# Usage: bash bench/bench_ttml_memory.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tool=$build/cli/vexalo-sync
[ -x "$tool" ] || { echo "build vexalo-sync first ($tool)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
work=$(mktemp -d /tmp/vexalo-bench-ttml-XXXXXX)
trap 'rm -rf "$work"' EXIT

# 96,000 lines of 8 timed words, 60 ms apart (under the 100 minutes a word mark holds).
/usr/bin/python3 - "$work" <<'PY'
import sys
def t(ms):
    return "%02d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
def document(words):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<tt xmlns="http://www.w3.org/ns/ttml" '
           'xmlns:itunes="http://music.apple.com/lyric-ttml-internal" itunes:timing="Word">\n  <body>\n    <div>\n']
    size, i = 0, 0
    while size < 50 * 1000 * 1000:
        start = 1000 + i * 60
        p = '      <p begin="%s" end="%s">' % (t(start), t(start + 56))
        for w in range(8):
            p += '<span begin="%s" end="%s">%s</span>%s' % (t(start + w * 7), t(start + w * 7 + 7), words[w],
                                                            " " if w < 7 else "")
        p += '</p>\n'
        out.append(p)
        size += len(p.encode())
        i += 1
    out.append('    </div>\n  </body>\n</tt>\n')
    return ''.join(out)
base = ["when", "the", "night", "falls", "over", "our", "little"]
open(sys.argv[1] + "/utf8.ttml", "w", encoding="utf-8").write(document(base + ["t\u00f6wn"]))
open(sys.argv[1] + "/ascii.ttml", "w", encoding="ascii").write(document(base + ["town"]))
open(sys.argv[1] + "/cp949.ttml", "w", encoding="cp949").write(document(base[:2] + ["\ubc24"] + base[3:] + ["\uc0ac\ub791"]))
PY
met=0
for name in utf8 ascii cp949; do
  in=$work/$name.ttml
  bytes=$(stat -c %s "$in")
  /usr/bin/time -v "$tool" convert "$in" -o "$work/$name.lrc" --force 2> "$work/time.txt" > /dev/null
  peak=$(($(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt") * 1024))
  ratio=$(awk -v p="$peak" -v b="$bytes" 'BEGIN { printf "%.2f", p / b }')
  verdict=met
  awk -v r="$ratio" 'BEGIN { exit !(r <= 3.0) }' || { verdict=MISSED; met=1; }
  printf '%-6s %6.1f MB in, peak %6.1f MB: %sx the input (goal <= 3x): %s\n' "$name" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(awk -v p="$peak" 'BEGIN { print p / 1e6 }')" "$ratio" "$verdict"
done
exit $met
