#!/usr/bin/env bash
# scripts/install-deps as a user who is not root: each task asks for its own
# packages only (the demo's list holds no test or CI tool, the tests' and CI's lists
# hold what they run), a user who has a task's packages is never refused for
# another task's, with sudo it installs through sudo, and without it it prints the
# apt-get line for root and fails without trying.
# Every command it runs is a stand-in in a folder of our own, which records its
# calls, so nothing is installed and the outcome does not depend on who runs this.
set -uo pipefail
script=$1/scripts/install-deps
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# $1: the packages dpkg-query reports installed, one a line; $2: "sudo" for a sudo.
make_bin() {
  local bin=$work/bin
  rm -rf "$bin" "$work/calls"
  mkdir -p "$bin"
  ln -s "$(command -v bash)" "$bin/bash"
  ln -s "$(command -v grep)" "$bin/grep"
  printf '%s\n' "$1" > "$work/installed"
  printf '#!/bin/sh\necho 1000\n' > "$bin/id"
  # dpkg-query -W -f=... PACKAGE
  printf '#!/bin/bash\ngrep -qx -- "${!#}" "%s/installed" || exit 1\nprintf "install ok installed"\n' \
    "$work" > "$bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $*" >> "%s/calls"\n' "$work" > "$bin/apt-get"
  if [ "$2" = sudo ]; then
    printf '#!/bin/sh\necho "sudo $1" >> "%s/calls"\nexec "$@"\n' "$work" > "$bin/sudo"
  fi
  # Only the stand-ins: the links lead to the system's own commands.
  find "$bin" -type f -exec chmod +x {} +
}

run() {
  env -i "PATH=$work/bin" /usr/bin/env bash "$script" "$@" >"$work/out" 2>"$work/err"
}

# The packages a task asks for: the apt-get line printed when nothing is installed.
asked_for() {
  make_bin "" nosudo
  run "$@"
  sed -n 's/^apt-get install -y --no-install-recommends //p' "$work/err" | tr ' ' '\n'
}

# What each task must and must not ask for. The demo and the README's build need the
# compiler, the program's libraries and python3 for the demo printer, and no test tool.
cases=(
  "|cmake ninja-build g++ libcups2-dev libcurl4-openssl-dev python3|libgtest-dev cups openssl clang-tidy clang-format ccache"
  "--test|cmake libgtest-dev libgmock-dev cups openssl python3|clang-tidy clang-format ccache debhelper shellcheck"
  "--ci|cmake libgtest-dev cups clang-tidy clang-format shellcheck ccache debhelper dpkg-dev|clang"
  "--fuzz|libgtest-dev clang libclang-rt-14-dev|clang-tidy ccache"
  "--bench|libgtest-dev netcat-openbsd|clang-tidy"
)
for c in "${cases[@]}"; do
  IFS='|' read -r flags want unwanted <<<"$c"
  # shellcheck disable=SC2086 # no flag at all for the first case
  asked=$(asked_for $flags)
  for p in $want; do grep -qx -- "$p" <<<"$asked" || fail "'$flags' does not ask for $p: $asked"; done
  for p in $unwanted; do grep -qx -- "$p" <<<"$asked" && fail "'$flags' asks for $p"; done
done
[ "$(asked_for --test | sort | uniq -d)" = "" ] || fail "--test names a package twice"

# Without sudo: one apt-get install line naming the packages, a failure, no attempt.
make_bin "" nosudo
run --test
status=$?
[ "$status" -ne 0 ] || fail "no sudo: exit status 0"
grep -qx 'apt-get install -y --no-install-recommends cmake ninja-build .*libgtest-dev.*' "$work/err" ||
  fail "no sudo: no apt-get line in: $(cat "$work/err")"
grep -q 'command not found' "$work/err" && fail "no sudo: $(cat "$work/err")"
[ ! -e "$work/calls" ] || fail "no sudo: ran $(cat "$work/calls")"

# With sudo: the update and the install go through it.
make_bin "" sudo
run || fail "sudo: exit status $?: $(cat "$work/err")"
grep -qx 'sudo apt-get' "$work/calls" || fail "sudo: apt-get not run through sudo"
grep -q '^apt-get install -y -qq --no-install-recommends cmake ' "$work/calls" || fail "sudo: no install: $(cat "$work/calls")"

# A user without sudo who has the program's packages but no test package: the demo's
# call has nothing to do and says nothing; the tests' call names only what they lack.
program=$(asked_for)
make_bin "$program" nosudo
run || fail "program installed: exit status $?: $(cat "$work/err")"
[ ! -e "$work/calls" ] || fail "program installed: ran $(cat "$work/calls")"
[ ! -s "$work/err" ] || fail "program installed: printed $(cat "$work/err")"
run --test && fail "program installed, --test: exit status 0"
grep -q -- ' cmake\b' "$work/err" && fail "program installed, --test: asks for cmake again: $(cat "$work/err")"
grep -q -- 'libgtest-dev' "$work/err" || fail "program installed, --test: no libgtest-dev in: $(cat "$work/err")"

# An option it does not know is refused before anything is looked at.
make_bin "" sudo
run --tests && fail "--tests: exit status 0"
[ ! -e "$work/calls" ] || fail "--tests: ran $(cat "$work/calls")"

exit "$failures"
