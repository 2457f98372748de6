#!/usr/bin/env bash
# Disk full: on a small tmpfs that cannot hold a second copy of the song (an MP3, a FLAC, an M4A,
# a WAV and an AIFF), in-place `embed` and `set-tags` must fail with exit 1 and a reason that says the disk is full, leave the song as it
# was and leave nothing else behind. Needs to mount a tmpfs (root); skipped with a message where
# that is not allowed.
# Usage: tools/ci_diskfull.sh [path/to/vexalo-sync]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/cli/vexalo-sync}")

work=$(mktemp -d /tmp/vexalo-diskfull-XXXXXX)
mnt="$work/disk"
mkdir "$mnt"
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=6m tmpfs "$mnt" 2>/dev/null; then
  echo "ci_diskfull: skipped: cannot mount a tmpfs here (needs root)"
  exit 0
fi

# A song of 4 MB on a 6 MB disk: the rewrite's second copy does not fit.
fixture=tests/fixtures/stereo_44k.mp3
: > "$work/song.mp3"
while [ "$(stat -c %s "$work/song.mp3")" -lt $((4 * 1024 * 1024)) ]; do cat "$fixture" >> "$work/song.mp3"; done
printf '\xa2\xe200000512\xa2\xd0\r\nfirst line\r\n' > "$work/lyrics.snc"
# As big, from noise, which FLAC and ALAC shrink by about half.
sox -n -r 44100 -c 2 -b 16 "$work/song.flac" synth 45 whitenoise 2>/dev/null
sox -n -r 44100 -c 2 -b 16 "$work/noise.wav" synth 45 whitenoise 2>/dev/null
ffmpeg -v error -y -i "$work/noise.wav" -c:a alac "$work/song.m4a"
# PCM of about 4 MB, as a WAV and an AIFF.
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 24 whitenoise 2>/dev/null
sox -n -r 44100 -c 2 -b 16 "$work/song.aiff" synth 24 whitenoise 2>/dev/null

# check NAME EXT ARGS...: the song is song.EXT on the small disk.
check() {
  local name=$1 ext=$2
  shift 2
  cp "$work/song.$ext" "$mnt/song.$ext"
  local before used status=0
  before=$(sha256sum < "$mnt/song.$ext")
  used=$(df --output=used "$mnt" | tail -1)
  "$tool" "$@" > "$work/out" 2> "$work/err" || status=$?
  if [ "$status" -ne 1 ]; then
    echo "ci_diskfull: $name exited $status, not 1" >&2
    cat "$work/err" >&2
    exit 1
  fi
  if ! grep -q "No space left on device" "$work/err"; then
    echo "ci_diskfull: $name did not say why:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  if [ "$(sha256sum < "$mnt/song.$ext")" != "$before" ]; then
    echo "ci_diskfull: $name changed the song" >&2
    exit 1
  fi
  if [ "$(ls -A "$mnt")" != "song.$ext" ] || [ "$(df --output=used "$mnt" | tail -1)" != "$used" ]; then
    echo "ci_diskfull: $name left something behind: $(ls -A "$mnt")" >&2
    exit 1
  fi
  rm -f "$mnt/song.$ext"
  echo "ci_diskfull: $name on a full disk: exit 1, \"$(tr '\n' ' ' < "$work/err" | sed 's/ *$//')\"; song intact, nothing left"
}

for ext in mp3 flac m4a wav aiff; do
  check "embed in place ($ext)" "$ext" embed "$mnt/song.$ext" "$work/lyrics.snc" -o "$mnt/song.$ext" --force
  check "set-tags ($ext)" "$ext" set-tags "$mnt/song.$ext" --title "Full Disk"
done
