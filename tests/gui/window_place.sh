#!/usr/bin/env bash
# The window opens where it was left: a first run moves and sizes it and ends, a second one finds
# it there. Arguments: the program.
set -euo pipefail
program=$1
state=$(mktemp -d /tmp/vexalo-place-XXXXXX)
trap 'rm -rf "$state"' EXIT
export VEXALO_STATE_DIR=$state
run() { xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --self-test "$@"; }
run window-place-save
if ! grep -q "^width=1000$" "$state/window.txt"; then
  echo "the state folder does not hold the window's size:"; cat "$state/window.txt" || true; exit 1
fi
run window-place-restore
