#!/usr/bin/env bash
# Concurrent writers: 50 pairs of `set-tags` at once (one --title, one --artist) on each family
# (MP3, FLAC, M4A, Ogg, WAV), and `embed` in place beside `set-tags`; every run must keep both
# changes. The songs are made at test time as the test suite makes them.
# Usage: tools/ci_concurrent.sh [build folder] [pairs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
pairs=${2:-50}
VEXALO_CONCURRENT_PAIRS=$pairs "$build/tests/test_cli" --gtest_filter='ConcurrentWriters.*' --gtest_brief=1
echo "ci_concurrent: $pairs pairs per family, no change lost"
