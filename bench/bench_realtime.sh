#!/usr/bin/env bash
# Playback keeps real time under load: a 70-second song plays with the silent (dummy) driver
# beside two CPU-bound processes; Play Time is compared with the clock at 1-4 s and at 60-64 s
# (goal: within 0.2 s), and the cursor with Play Time's column. Needs a built build/app.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'kill $hog1 $hog2 2>/dev/null || true; rm -rf "$work"' EXIT
sox -n -r 16000 -c 2 "$work/tone.wav" synth 70 sine 440 tremolo 0.5 80 2>/dev/null
lame --quiet -b 32 "$work/tone.wav" "$work/tone.mp3"
yes >/dev/null & hog1=$!
yes >/dev/null & hog2=$!
SDL_AUDIODRIVER=dummy VEXALO_KEEPS_TIME_SECONDS=60 VEXALO_SELFTEST_LIMIT=120 VEXALO_CONFIG_DIR="$work" \
  VEXALO_STATE_DIR="$work" xvfb-run -a -s "-screen 0 1280x1024x24" build/app/vexalo-caption \
  --self-test playback-keeps-time "$work/tone.mp3" | grep -E "cursor|clock|passed|FAILED"
