#!/usr/bin/env bash
# The CI row: .ci/run from a clean clone of the current commit on two processors
# (taskset -c CPUS, default 0,1) with no compiler cache of its own (.ci/run keeps one
# for its run only), as a small CI machine runs it.
# Prints the whole run's time, each build folder's build (wall time from the first
# to the last step, and the steps' times summed) and each test run's time. Needs
# root, as CI does; installs nothing beyond what .ci/run installs.
#   bench/ci-run.sh [CPUS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpus=${1:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/zentag-ci-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$top" "$work/clone"
cd "$work/clone"

start=$(date +%s)
status=0
env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER CCACHE_DISABLE=1 \
  taskset -c "$cpus" .ci/run >"$work/log" 2>&1 || status=$?
total=$(($(date +%s) - start))

echo ".ci/run on cpus $cpus: exit status $status, $((total / 60)) min $((total % 60)) s"
for build in build obj-* build-sanitize; do
  [ -f "$build/.ninja_log" ] || continue
  python3 - "$build" <<'PY'
import sys
path = sys.argv[1] + "/.ninja_log"
steps = {}
for line in open(path):
    if line.startswith("#"):
        continue
    begin, end, _, output, _ = line.split("\t")
    steps[output] = (int(begin), int(end))
summed = sum(e - b for b, e in steps.values()) / 1000
span = (max(e for _, e in steps.values()) - min(b for b, _ in steps.values())) / 1000
print(f"  {sys.argv[1]}: {len(steps)} steps, {span:.0f} s (steps summed {summed:.0f} s)")
PY
done
grep -a "Total Test time" "$work/log" | sed 's/^/  tests: /'
[ "$status" -eq 0 ] || tail -20 "$work/log"
exit "$status"
