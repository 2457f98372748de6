#!/usr/bin/env bash
# Runs the command-line tool over other projects' ID3 test files (the shared peer data's check.sh,
# which compares tags, embed, extract and set-tags with mutagen and ffprobe) and fails on any
# wrong result, crash or hang, and on a refusal of a file in which ffprobe reads MPEG audio. The peer data is looked for in $VEXALO_PEERDATA, then beside the
# checkout (../shared/peerdata), then in /work/shared/peerdata; without it the check is skipped.
#   tools/ci_peers.sh PATH/TO/vexalo-sync
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/cli/vexalo-sync}
peers=""
for candidate in "${VEXALO_PEERDATA:-}" ../shared/peerdata /work/shared/peerdata; do
  if [ -n "$candidate" ] && [ -f "$candidate/check.sh" ]; then
    peers=$candidate
    break
  fi
done
if [ -z "$peers" ]; then
  echo "ci_peers: no peer data (set VEXALO_PEERDATA to the folder of check.sh); skipped"
  exit 0
fi
log=$(mktemp /tmp/vexalo-peers.XXXXXX)
trap 'rm -f "$log"' EXIT
bash "$peers/check.sh" "$tool" --only id3 >"$log" 2>&1 || true
sed -n '/==== SUMMARY ====/,$p' "$log"
# The summary's rows: category ok refused wrong crash hang total.
bad=$(awk '$1 ~ /^id3/ && NF == 7 && ($4 + $5 + $6) > 0 {print}' "$log")
# A refusal is right only for a file without MPEG audio; the check marks those where ffprobe reads
# some.
bad+=$(grep -E "ffprobe reads MPEG audio in it|refused although mutagen reads the tag and ffprobe the audio" "$log" || true)
rows=$(awk '$1 ~ /^id3/ && NF == 7' "$log" | wc -l)
if [ "$rows" -eq 0 ] || grep -q "RUNNER ERROR" "$log" || [ -n "$bad" ]; then
  echo "ci_peers: other programs' files give wrong results, crashes or hangs (or the check did not run):" >&2
  grep -E "^\[id3|RUNNER ERROR" "$log" | grep -vE ": OK$" >&2 || true
  exit 1
fi
echo "ci_peers: no wrong result, crash or hang over $peers/id3"
