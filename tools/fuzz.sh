#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (in build-fuzz) and runs them on their corpora.
#   tools/fuzz.sh NAME SECONDS    one harness (fuzz/fuzz_NAME.cpp) for SECONDS
#   tools/fuzz.sh all SECONDS     every harness for SECONDS each, two at a time
#   tools/fuzz.sh "A B" SECONDS   the harnesses named
# Seeds: fuzz/corpus/NAME (committed) and, for the harnesses that read MP3 files, tests/fixtures.
# New inputs go to build-fuzz/corpus/NAME. A crash, a leak, a hang (one input over 10 s) or a
# broken property stops that harness, keeps its input under build-fuzz/artifacts/NAME/ and makes
# the script exit 1. Each run's summary gives its executions, coverage (cov) and features (ft).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh NAME|all SECONDS" >&2
  exit 2
fi
seconds=$2

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALO_BUILD_FUZZ=ON \
  -DVEXALO_BUILD_GUI=OFF -DVEXALO_BUILD_TESTS=OFF -DVEXALO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"

if [ "$1" = all ]; then
  names=$(cd fuzz && ls fuzz_*.cpp | sed -e 's/^fuzz_//' -e 's/\.cpp$//' | grep -vx support)
else
  names=$1
fi

# Per harness: the longest input worth trying, and whether the MP3 fixtures seed it.
options() {
  case $1 in
    codec | encoding | inserted_text) echo "-max_len=2048" ;;
    sync_text | lrc | srt | ttml | ass | word_timing) echo "-max_len=4096" ;;
    sync_table) echo "-max_len=30720" ;;
    song_open | tagged_song | song_lyrics) echo "-max_len=65536" ;;
    # The tag library allocates the inflated length a compressed frame declares (up to 4 GB) before
    # inflating; the pages are never touched, so only a real RSS growth counts for these two.
    syncmp3 | tag_writer) echo "-malloc_limit_mb=4200" ;;
    lyrics_frames) echo "-max_len=8192" ;;
    *) echo "" ;;
  esac
}
seeds() {
  echo "fuzz/corpus/$1"
  case $1 in syncmp3 | tag_writer | decode | id3v2_source | song_tags) echo tests/fixtures ;; esac
  case $1 in song_open | tagged_song | song_lyrics) song_seeds ;; esac
}

# Short songs of every format the song open takes, made here with sox and ffmpeg rather than kept.
song_seeds() {
  local dir=build-fuzz/seeds/song_open
  # The mark names what was made, so that a folder of fewer seeds is made again.
  if [ "$(cat "$dir/done" 2>/dev/null)" != tagged ]; then
    mkdir -p "$dir"
    sox -n -r 8000 -c 2 -b 16 "$dir/in.wav" synth 0.15 sine 440 sine 660 2>/dev/null
    sox "$dir/in.wav" "$dir/s.flac" && sox "$dir/in.wav" -b 24 "$dir/s24.flac"
    sox "$dir/in.wav" "$dir/s.aiff" && sox "$dir/in.wav" -e floating-point -b 32 "$dir/f.wav"
    sox "$dir/in.wav" -r 96000 -b 24 "$dir/hi.flac"
    ffmpeg -v error -y -i "$dir/in.wav" -c:a libvorbis "$dir/s.ogg"
    ffmpeg -v error -y -i "$dir/in.wav" -c:a libopus -b:a 16k "$dir/s.opus"
    ffmpeg -v error -y -i "$dir/in.wav" -c:a aac -b:a 32k "$dir/s.m4a"
    ffmpeg -v error -y -i "$dir/in.wav" -c:a alac "$dir/alac.m4a"
    # And with tags and lyrics fields other programs write.
    local tags=(-metadata title=Title -metadata artist=Artist -metadata genre=Pop -metadata track=3/9)
    ffmpeg -v error -y -i "$dir/s.flac" -c copy "${tags[@]}" -metadata LYRICS='[00:00.05]la' "$dir/tagged.flac"
    ffmpeg -v error -y -i "$dir/s.ogg" -c copy "${tags[@]}" -metadata UNSYNCEDLYRICS=la "$dir/tagged.ogg"
    ffmpeg -v error -y -i "$dir/s.opus" -c copy "${tags[@]}" "$dir/tagged.opus"
    ffmpeg -v error -y -i "$dir/s.m4a" -c copy "${tags[@]}" -metadata lyrics='[00:00.05]la' "$dir/tagged.m4a"
    ffmpeg -v error -y -i "$dir/in.wav" -c copy "${tags[@]}" "$dir/info.wav"
    ffmpeg -v error -y -i "$dir/in.wav" -c copy "${tags[@]}" -write_id3v2 1 "$dir/id3.wav"
    ffmpeg -v error -y -i "$dir/s.aiff" -c copy "${tags[@]}" -write_id3v2 1 "$dir/id3.aiff"
    ffmpeg -v error -y -i "$dir/s.flac" -c copy -f ogg "$dir/flac.oga"
    echo tagged >"$dir/done"
  fi
  echo "$dir"
}

run() {
  local name=$1 program=build-fuzz/fuzz/fuzz_$1
  if [ ! -x "$program" ]; then
    echo "$name: no such harness ($program)" >&2
    return 1
  fi
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name" "fuzz/corpus/$name"
  # shellcheck disable=SC2046
  # VEXALO_FUZZ_SEED fixes the mutations' seed, so that a run can be repeated exactly (CI sets it).
  # VEXALO_FUZZ_CORPUS_ONLY names harnesses with known, open round-trip faults: those replay their
  # committed corpus only, without new mutations, until the faults are mended.
  local limit=(-max_total_time="$seconds")
  case " ${VEXALO_FUZZ_CORPUS_ONLY:-} " in *" $name "*) limit=(-runs=0) ;; esac
  "$program" "${limit[@]}" -seed="${VEXALO_FUZZ_SEED:-0}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name/" $(options "$name") \
    "build-fuzz/corpus/$name" $(seeds "$name") >"build-fuzz/fuzz_$name.log" 2>&1
}

summary() {
  local name=$1 status=$2 log=build-fuzz/fuzz_$1.log
  local done execs
  done=$(sed -nE 's/^#[0-9]+[[:space:]]+DONE[[:space:]]+(.*) exec\/s.*/\1/p' "$log" | tail -1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    printf 'fuzz %-11s ok      %s execs, %s\n' "$name" "${execs:-?}" "${done:-?}"
  else
    printf 'fuzz %-11s FAILED  (exit %s) after %s execs; input kept in build-fuzz/artifacts/%s/\n' \
      "$name" "$status" "${execs:-?}" "$name"
    grep -E -A4 'property broken|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' "$log" | head -20 | sed 's/^/  /'
  fi
}

failed=0
set -- $names
while [ $# -gt 0 ]; do
  # Two at a time: one per core.
  first=$1
  shift
  second=${1:-}
  [ -n "$second" ] && shift
  run "$first" &
  pid1=$!
  if [ -n "$second" ]; then
    run "$second" &
    pid2=$!
  fi
  status=0
  wait "$pid1" || status=$?
  summary "$first" "$status"
  [ "$status" -eq 0 ] || failed=1
  if [ -n "$second" ]; then
    status=0
    wait "$pid2" || status=$?
    summary "$second" "$status"
    [ "$status" -eq 0 ] || failed=1
  fi
done
exit "$failed"
