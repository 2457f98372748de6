#!/usr/bin/env bash
# The resizable window's figures: a resize drag up to a 2560 x 1440 frame with User View, its
# ruler, markers and the spectrogram of a 10-minute song shown (goal: under 16 ms per frame),
# and the spectrogram worked out on one core (goal: under 1 s, under 50 MB; bench_frequency_band).
# Usage: bash bench/bench_window.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$(realpath "$build/app/vexalo-caption")
[ -x "$program" ] || { echo "missing $program: build the project first" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy

source bench/ten_minute_song.sh

echo "spectrogram, in one process:"
"$build/bench/bench_frequency_band" | sed 's/^/  /'

echo "resize drag with $song:"
state=$(mktemp -d /tmp/vexalo-bench-state-XXXXXX)
trap 'rm -rf "$state"' EXIT
VEXALO_STATE_DIR=$state VEXALO_SELFTEST_LIMIT=600 xvfb-run -a -s "-screen 0 2560x1440x24" \
  "$program" --self-test bench-resize "$song" 2>/dev/null | grep -v "^self-test" | sed 's/^/  /'
