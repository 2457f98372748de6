#!/usr/bin/env bash
# A program ended by SIGTERM while a question is open keeps the lyrics: the first run types them
# and is killed; the recovery file holds them; the second run is offered them and takes them
# back with the song. Arguments: the program, the song.
set -euo pipefail
program=$1 song=$2
state=$(mktemp -d /tmp/vexalo-recovery-XXXXXX)
trap 'rm -rf "$state"' EXIT
export VEXALO_STATE_DIR=$state
run() { xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --self-test "$@"; }
set +e
run recovery-write "$song"
code=$?
set -e
if [ "$code" -ne 0 ]; then echo "the killed run ended with $code"; exit 1; fi
# The window's own file, recovery-PID-START.txt.
if ! grep -q "words to keep and more" "$state"/recovery-*.txt; then
  echo "the recovery file does not hold the lyrics typed before SIGTERM:"; cat "$state"/recovery-*.txt || true; exit 1
fi
run recovery-offer
