#!/usr/bin/env bash
# Every test of the build carries the label unit or e2e, so that `ctest -L unit` and
# `ctest -L e2e` between them run the whole suite: the tests with neither are listed
# and counted as a failure.
# Usage: test-labels.sh CTEST BUILD_DIR
set -euo pipefail
listed=$("$1" --test-dir "$2" -N -LE 'unit|e2e')
if ! grep -q '^Total Tests: 0$' <<<"$listed"; then
  echo "tests labelled neither unit nor e2e:" >&2
  grep -E '^ *Test +#' <<<"$listed" >&2 || echo "$listed" >&2
  exit 1
fi
