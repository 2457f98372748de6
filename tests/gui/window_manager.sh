#!/usr/bin/env bash
# Runs a self-test under a window manager (openbox) on a virtual 1280 x 1024 screen, for what only
# a managed window does (maximising). Arguments: the program, then its arguments.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$@"
fi
shift
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT
# The manager announces itself on the root window once it manages windows.
for _ in $(seq 400); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then break; fi
  if ! kill -0 "$wm" 2>/dev/null; then echo "the window manager ended before it started"; exit 1; fi
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  echo "the window manager did not start within 20 s"; exit 1
fi
"$@"
