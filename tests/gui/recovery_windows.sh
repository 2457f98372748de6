#!/usr/bin/env bash
# Recovery for several windows, each a program of its own under one X server. Two windows at once:
# one is killed with kill -9 while the other keeps typing; the next start offers exactly the killed
# window's lyrics (the living window's file is left alone). Then a window holding 1.5 MB of lyrics
# is killed with kill -9: the next start offers them whole. Argument: the program.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$@"
fi
shift
program=$1
work=$(mktemp -d /tmp/vexalo-recovery-windows-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unset VEXALO_STATE_DIR
export VEXALO_SELFTEST_LIMIT=200
fail() {
  echo "$1"
  for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
  exit 1
}
# Waits until the file $1 exists, while the program $2 still runs.
await() {
  for _ in $(seq 1800); do
    [ -e "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || fail "the program ended before $1 appeared"
    sleep 0.1
  done
  fail "no $1 within 3 minutes"
}
# Waits until the file $1 no longer holds $2, while the program $3 still runs.
await_change() {
  for _ in $(seq 1800); do
    [ "$(cat "$1")" != "$2" ] && return 0
    kill -0 "$3" 2>/dev/null || fail "the program ended before $1 changed"
    sleep 0.1
  done
  fail "$1 did not change within 3 minutes"
}

# Two windows: the first types, and once its recovery file holds the words it is killed while the
# second keeps typing, each word kept in its own recovery file.
export XDG_STATE_HOME=$work/two-windows
VEXALO_SELFTEST_SEEN=$work/killed.txt "$program" --self-test recovery-hold >"$work/killed.log" 2>&1 &
killed=$!
pids+=("$killed")
await "$work/killed.txt" "$killed"
VEXALO_SELFTEST_SEEN=$work/typing.txt VEXALO_SELFTEST_STOP=$work/stop \
  "$program" --self-test recovery-keep-typing >"$work/typing.log" 2>&1 &
typing=$!
pids+=("$typing")
await "$work/typing.txt" "$typing"
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
# Two more words kept after the kill.
for _ in 1 2; do
  await_change "$work/typing.txt" "$(cat "$work/typing.txt")" "$typing"
done
touch "$work/stop"
await "$work/typing.txt.done" "$typing"
# The next start, while the typing window still lives, offers the killed window's lyrics exactly.
VEXALO_SELFTEST_SEEN=$work/killed.txt "$program" --self-test recovery-offer-exact >"$work/offer.log" 2>&1 ||
  fail "the next start did not offer the killed window's lyrics exactly"
rm "$work/stop"
wait "$typing" || fail "the typing window failed"

# A window holding 1.5 MB of lyrics, killed: the next start offers them whole.
export XDG_STATE_HOME=$work/long-lyrics
LC_ALL=C awk 'BEGIN { n = 0; while (n < 1500000) { line = sprintf("[%02d:%02d.%02d] line %d of a long song \xea\xb0\x80\xeb\x82\x98\r\n", (n / 7000) % 60, (n / 100) % 60, n % 100, n); printf "%s", line; n += length(line) } }' \
  >"$work/long.txt"
VEXALO_SELFTEST_LYRICS=$work/long.txt VEXALO_SELFTEST_SEEN=$work/long-seen.txt \
  "$program" --self-test recovery-hold >"$work/long.log" 2>&1 &
long=$!
pids+=("$long")
await "$work/long-seen.txt" "$long"
[ "$(stat -c %s "$work/long-seen.txt")" -ge 1500000 ] || fail "the window held less than 1.5 MB"
kill -9 "$long"
wait "$long" 2>/dev/null || true
VEXALO_SELFTEST_SEEN=$work/long-seen.txt "$program" --self-test recovery-offer-exact >"$work/long-offer.log" 2>&1 ||
  fail "the next start did not offer the 1.5 MB of lyrics whole"
echo "recovery for several windows and 1.5 MB: passed"
