#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lintian, Debian's package checker, finds no error and no warning in the
# package, beyond the ones its overrides file names with their reasons
# (resources/package/lintian-overrides, shipped in the package); each of
# those is still needed. Exit status 77 (skipped) where lintian is missing.
#
#   check-lintian.sh <package-dir>
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
debs=("$1"/*.deb)
deb=${debs[0]}
fail() { echo "FAIL: $*" >&2; exit 1; }
log=$(mktemp "${TMPDIR:-/tmp}/overhead-lintian.XXXXXX")
trap 'rm -f "$log"' EXIT
# Info tags too, for the overrides that no longer match anything.
lintian --no-cfg --display-info --fail-on none "$deb" >"$log" 2>&1 || { cat "$log"; fail "lintian did not run"; }
cat "$log"
! grep -E '^[EW]: ' "$log" >/dev/null || fail "lintian: $(grep -cE '^[EW]: ' "$log") error(s) or warning(s)"
! grep -E ': (unused-override|mismatched-override) ' "$log" >/dev/null || fail "an override no longer needed"
echo "lintian: no error, no warning in $(basename "$deb")"
