#!/usr/bin/env bash
# vexalo-sync embed of LRC lyrics into a 100 MB FLAC (the LYRICS and UNSYNCEDLYRICS comments,
# through TagLib into a new file beside the old one) against cp of the same file: into a new file
# (beside cp), and in place (beside cp followed by a sync of the copy, since a file that replaces
# the user's is put on disk before the rename, and plain cp), with the peak memory beside the
# tool's own start-up. The FLAC is made in /tmp at run time from noise (which FLAC cannot shrink
# much). Goal: within 1.5x of cp.
# Usage: bash bench/bench_embed_flac.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tool=$build/cli/vexalo-sync
[ -x "$tool" ] || { echo "build vexalo-sync first ($tool)" >&2; exit 1; }
work=$(mktemp -d /tmp/vexalo-bench-flac-XXXXXX)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 16 "$work/big.flac" synth 1050 whitenoise 2>/dev/null
ls -l "$work/big.flac"
# About 24 KB of LRC lyrics, more than the FLAC's padding takes: the metadata grows.
for i in $(seq 0 700); do printf '[%02d:%02d.%02d]line of lyrics number %d\n' $((i / 60 % 100)) $((i % 60)) $((i % 100)) "$i"; done \
  > "$work/lyrics.lrc"

runs=9
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
# Each after a sync: the embed flushes its file to disk before the rename, and must not also
# wait for the writeback of the copy made just before.
cp "$work/big.flac" "$work/inplace.flac"
cp_times=() cpsync_times=() new_times=() place_times=()
copy_and_sync() { cp "$1" "$2" && sync "$2"; }
for _ in $(seq $runs); do
  sync
  cp_times+=("$(time_of cp "$work/big.flac" "$work/copy.flac")")
  sync
  cpsync_times+=("$(time_of copy_and_sync "$work/big.flac" "$work/copy.flac")")
  rm -f "$work/out.flac"
  sync
  new_times+=("$(time_of "$tool" embed "$work/big.flac" "$work/lyrics.lrc" -o "$work/out.flac")")
  sync
  place_times+=("$(time_of "$tool" embed "$work/inplace.flac" "$work/lyrics.lrc" -o "$work/inplace.flac" --force)")
done
cp_s=$(printf '%s\n' "${cp_times[@]}" | median)
cpsync_s=$(printf '%s\n' "${cpsync_times[@]}" | median)
new_s=$(printf '%s\n' "${new_times[@]}" | median)
place_s=$(printf '%s\n' "${place_times[@]}" | median)
printf 'cp:              median %.3f s over %d runs\n' "$cp_s" "$runs"
printf 'cp + sync:       median %.3f s\n' "$cpsync_s"
printf 'embed, new file: median %.3f s (%s lines read back)\n' "$new_s" "$("$tool" extract "$work/out.flac" --format lrc | wc -l)"
printf 'embed, in place: median %.3f s\n' "$place_s"
printf 'ratio embed / cp: new file %.2f, in place %.2f (goal <= 1.5); in place / (cp + sync) %.2f\n' \
  "$(echo "$new_s / $cp_s" | bc -l)" "$(echo "$place_s / $cp_s" | bc -l)" "$(echo "$place_s / $cpsync_s" | bc -l)"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
base_kb=$(peak "$tool" version)
embed_kb=$(peak "$tool" embed "$work/big.flac" "$work/lyrics.lrc" -o "$work/out.flac" --force)
printf 'peak memory: start-up %d KB, embed %d KB, growth %d KB\n' "$base_kb" "$embed_kb" $((embed_kb - base_kb))
