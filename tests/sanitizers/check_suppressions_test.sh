#!/usr/bin/env bash
# The rule check itself: it takes a commented system library and refuses every other kind of line.
set -uo pipefail
check="$(dirname "$0")/check_suppressions.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
expect() { # expect pass|fail what content
  printf '%b' "$3" >"$scratch/supp"
  if bash "$check" "$scratch/supp" 2>/dev/null; then got=pass; else got=fail; fi
  if [[ $got != "$1" ]]; then
    echo "expected $1, got $got: $2" >&2
    failures=$((failures + 1))
  fi
}
expect pass "a commented system library" '# why\nleak:libc.so\n'
expect fail "no comment above" '# header\n\nleak:libc.so\n'
expect fail "a function name, which could be ours" '# why\nleak:CalibrationWindow::load\n'
expect fail "one of Qt's libraries" '# why\nleak:libQt6Core.so\n'
expect fail "a library the system does not have" '# why\nleak:libnowhere-at-all.so\n'
expect fail "a path" '# why\nleak:/usr/lib/libc.so\n'
exit $((failures > 0))
