#!/usr/bin/env bash
# scripts/install-deps as a user who is not root: with sudo it installs through
# sudo; without it, it prints the apt-get line for root and fails without trying.
# Every command it runs is a stand-in in a folder of our own, which records its
# calls, so nothing is installed and the outcome does not depend on who runs this.
set -uo pipefail
script=$1/scripts/install-deps
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# $1: what dpkg-query answers ("installed" or "missing"); $2: "sudo" for a sudo.
make_bin() {
  local bin=$work/bin
  rm -rf "$bin" "$work/calls"
  mkdir -p "$bin"
  ln -s "$(command -v bash)" "$bin/bash"
  ln -s "$(command -v grep)" "$bin/grep"
  printf '#!/bin/sh\necho 1000\n' > "$bin/id"
  if [ "$1" = installed ]; then
    printf '#!/bin/sh\nprintf "install ok installed"\n' > "$bin/dpkg-query"
  else
    printf '#!/bin/sh\nexit 1\n' > "$bin/dpkg-query"
  fi
  printf '#!/bin/sh\necho "apt-get $*" >> "%s/calls"\n' "$work" > "$bin/apt-get"
  if [ "$2" = sudo ]; then
    printf '#!/bin/sh\necho "sudo $1" >> "%s/calls"\nexec "$@"\n' "$work" > "$bin/sudo"
  fi
  # Only the stand-ins: the links lead to the system's own commands.
  find "$bin" -type f -exec chmod +x {} +
}

run() {
  env -i "PATH=$work/bin" /usr/bin/env bash "$script" >"$work/out" 2>"$work/err"
}

# Without sudo: one apt-get install line naming the packages, a failure, no attempt.
make_bin missing nosudo
run
status=$?
[ "$status" -ne 0 ] || fail "no sudo: exit status 0"
grep -qx 'apt-get install -y --no-install-recommends cmake ninja-build .*clang-format' "$work/err" ||
  fail "no sudo: no apt-get line in: $(cat "$work/err")"
grep -q 'command not found' "$work/err" && fail "no sudo: $(cat "$work/err")"
[ ! -e "$work/calls" ] || fail "no sudo: ran $(cat "$work/calls")"

# With sudo: the update and the install go through it.
make_bin missing sudo
run || fail "sudo: exit status $?: $(cat "$work/err")"
grep -qx 'sudo apt-get' "$work/calls" || fail "sudo: apt-get not run through sudo"
grep -q '^apt-get install -y -qq --no-install-recommends cmake ' "$work/calls" || fail "sudo: no install: $(cat "$work/calls")"

# Nothing missing: nothing to do, whoever runs it.
make_bin installed nosudo
run || fail "installed: exit status $?: $(cat "$work/err")"
[ ! -e "$work/calls" ] || fail "installed: ran $(cat "$work/calls")"
[ ! -s "$work/err" ] || fail "installed: printed $(cat "$work/err")"

exit "$failures"
