#!/usr/bin/env bash
# The package check on the configured build: the real list passes; a list
# without a package the build uses fails and names it; a list naming a
# package apt does not know fails.
#
#   package-check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
check="$1/scripts/check-packages"
build=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
mapfile -t list < <("$1/scripts/deps" --list)

"$check" "$build" "${list[@]}" || fail "the package list of scripts/deps does not pass"

# Qt's OpenGL development package only comes as a recommendation of
# qt6-base-dev, so a list without it misses the configuration files of it.
mapfile -t short < <(printf '%s\n' "${list[@]}" | grep -vx libqt6opengl6-dev)
[ ${#short[@]} -lt ${#list[@]} ] || fail "scripts/deps no longer lists libqt6opengl6-dev"
if out=$("$check" "$build" "${short[@]}" 2>&1); then
  fail "a list without libqt6opengl6-dev passed"
fi
grep -q 'from package libqt6opengl6-dev,' <<<"$out" || fail "the missing package is not named: $out"
echo "without libqt6opengl6-dev: $(grep -c 'from package' <<<"$out") missing package(s) named"

if out=$("$check" "$build" "${list[@]}" vantrel-no-such-package 2>&1); then
  fail "a list with an unknown package passed"
fi
grep -q 'vantrel-no-such-package' <<<"$out" || fail "the unknown package is not named: $out"
echo "package check: passes on the list, fails naming what is missing"
