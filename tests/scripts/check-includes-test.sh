#!/usr/bin/env bash
# scripts/check-includes on small trees of its own: a circle of units inside one
# room fails (through a source as well as through headers alone), one-way includes
# pass.
set -uo pipefail
script=$1/scripts/check-includes
work=$(mktemp -d "${TMPDIR:-/tmp}/check-includes-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A tree with every checked folder; every file holds the includes given after it.
# $1: the case's name; then pairs of "path" "includes" ("a.h b.h", or "").
make_tree() {
  local tree=$work/$1
  shift
  rm -rf "$tree"
  mkdir -p "$tree/converter/core" "$tree/Zentag/common" "$tree/platform" "$tree/rivlet2" "$tree/vireonhttps" \
    "$tree/tvlsnmp" "$tree/unzip32"
  while [ $# -gt 0 ]; do
    mkdir -p "$(dirname "$tree/$1")"
    : > "$tree/$1"
    for target in $2; do echo "#include \"$target\"" >> "$tree/$1"; done
    shift 2
  done
  echo "$tree"
}

# $1: the case; $2: 0 or 1, the answer expected; $3: text the output must hold.
expect() {
  local out rc
  out=$(python3 "$script" "$tree" 2>&1)
  rc=$?
  [ "$rc" = "$2" ] || fail "$1: answered $rc, not $2: $out"
  if [ -n "$3" ] && ! grep -qF -- "$3" <<<"$out"; then fail "$1: no \"$3\" in: $out"; fi
}

tree=$(make_tree through-sources \
  converter/core/A.h "" converter/core/A.cpp "core/A.h core/B.h" \
  converter/core/B.h "" converter/core/B.cpp "core/B.h core/A.h")
expect "sources of two units include each other's headers" 1 \
  "units include each other: core/A -> core/B -> core/A"

tree=$(make_tree three-units \
  converter/core/A.h "core/B.h" converter/core/B.h "" converter/core/B.cpp "core/C.h" \
  converter/core/C.h "" converter/core/C.cpp "core/A.h")
expect "a circle of three units" 1 "core/A -> core/B -> core/C -> core/A"

tree=$(make_tree headers \
  Zentag/common/A.h "common/B.h" Zentag/common/B.h "common/A.h")
expect "headers include each other" 1 "common/A -> common/B -> common/A"

tree=$(make_tree one-way \
  converter/core/A.h "core/B.h" converter/core/A.cpp "core/A.h core/B.h core/C.h" \
  converter/core/B.h "core/C.h" converter/core/B.cpp "core/B.h" converter/core/C.h "")
expect "includes one way" 0 ""

tree=$(make_tree platform-units \
  platform/devices/A.h "" platform/devices/A.cpp "platform/devices/A.h platform/devices/B.h" \
  platform/devices/B.h "" platform/devices/B.cpp "platform/devices/B.h platform/devices/A.h")
expect "two platform units of one room include each other" 1 \
  "units include each other: platform/devices/A -> platform/devices/B -> platform/devices/A"

# Includes against the order of the platform's rooms and of the libraries: the file
# and its include, and what the answer names.
while IFS='|' read -r name file target text; do
  tree=$(make_tree "$name" "$file" "$target")
  expect "$name" 1 "$text"
done <<'CASES'
files-above|platform/files/A.cpp|platform/devices/B.h|platform/files/ includes "platform/devices/B.h" of platform/devices/, above it
memory-above|platform/memory/A.cpp|platform/process/B.h|platform/memory/ includes "platform/process/B.h" of platform/process/, above it
left-in-platform|platform/A.h||platform/A.h: in no room of platform/
library-to-library|rivlet2/A.cpp|vireonhttps/B.h|which is in no room below rivlet2/
converter-to-registry|converter/core/A.cpp|platform/registry/B.h|which is in no room below core/
program-to-converter-core|Zentag/common/A.cpp|converter/core/B.h|which is in no room below common/
CASES

tree=$(make_tree platform-one-way \
  Zentag/common/A.cpp "converter/api/E.h rivlet2/R.h tvlsnmp/S.h platform/devices/D.h" converter/api/E.h "" \
  converter/core/C.cpp "api/E.h platform/files/F.h platform/memory/M.h" rivlet2/R.h "platform/devices/D.h" \
  tvlsnmp/S.h "platform/process/P.h" platform/devices/D.h "platform/registry/G.h" \
  platform/registry/G.h "platform/text/T.h" platform/text/T.h "platform/files/F.h" \
  platform/files/F.h "platform/memory/M.h platform/process/P.h" platform/memory/M.h "" platform/process/P.h "")
expect "platform rooms and libraries one way" 0 ""

[ "$failures" = 0 ] && echo "check-includes: all cases pass"
exit $((failures > 0))
