#!/usr/bin/env bash
# Runs CI as a fresh machine would, with other work loading both cores: starts two CPU-bound
# processes and, RUNS times in a row (default 3), clones the checkout's committed main into a new
# temporary folder and runs .ci/run there, stopping at the first failure. Every run builds in new
# folders (ccache, when installed, is shared). Prints each run's time and result; the loads and the
# clones are removed at the end.
#   bash tools/ci_under_load.sh [RUNS]
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
work=$(mktemp -d /tmp/vexalo-ci-load.XXXXXX)
hogs=()
for _ in 1 2; do
  (while :; do :; done) &
  hogs+=($!)
done
cleanup() {
  kill "${hogs[@]}" 2>/dev/null
  wait "${hogs[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
status=0
for n in $(seq 1 "$runs"); do
  rm -rf "$work/clone"
  git clone -q --branch main . "$work/clone" || exit 1
  start=$(date +%s)
  if (cd "$work/clone" && bash .ci/run) >"$work/run$n.log" 2>&1; then result=passed; else result=FAILED; status=1; fi
  echo "run $n of $runs: $result in $(( $(date +%s) - start )) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ "$status" -ne 0 ]; then
    tail -40 "$work/run$n.log"
    break
  fi
done
exit "$status"
