#!/usr/bin/env bash
# The window with songs of other formats: a FLAC and an M4A made here (2 s of tone, 2 s of
# silence, 2 s of tone) and an LRC file beside the M4A (of its own name); the FLAC is given on the command line,
# the self-test drops the M4A onto the window. Arguments: the program.
set -euo pipefail
program=$1
dir=$(mktemp -d /tmp/vexalo-formats-XXXXXX)
trap 'rm -rf "$dir"' EXIT
sox -n -r 44100 -c 2 -b 16 "$dir/tone.wav" synth 2 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$dir/silence.wav" trim 0 2
sox "$dir/tone.wav" "$dir/silence.wav" "$dir/tone.wav" "$dir/song.flac"
ffmpeg -v error -i "$dir/song.flac" -c:a aac -b:a 128k "$dir/other.m4a"
printf '[ti:Beside]\n[00:00.50]beside one\n[00:03.00]beside two\n' >"$dir/other.lrc"
xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --self-test song-formats "$dir/song.flac"
