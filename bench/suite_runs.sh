# SPDX-License-Identifier: GPL-3.0-or-later
# Runs of a test suite's test as a bench measurement, sourced by the bench
# scripts (with busy_loops.sh, which it sources):
#   suite_of BUILD NAME   the path of tests/test_NAME in BUILD (relative to the
#                         tree, or another tree's when absolute); fails unless built
#   start_suite_home TAG  a private HOME for the runs, removed at exit with the busy loops
#   run_suite ARGS...     runs ARGS with that HOME, offscreen, discovery and
#                         access-point addresses on loopback
here=${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$here/bench/busy_loops.sh"

suite_of() {
  local s
  case "$1" in /*) s="$1/tests/test_$2" ;; *) s="$here/$1/tests/test_$2" ;; esac
  [ -x "$s" ] || { echo "no $s (build first)" >&2; return 1; }
  echo "$s"
}

suite_home=
start_suite_home() {
  suite_home=$(mktemp -d "/tmp/overhead-$1.XXXXXX")
  trap 'stop_busy_loops; rm -rf "$suite_home"' EXIT
}

run_suite() {
  HOME="$suite_home" QT_QPA_PLATFORM=offscreen OVERHEAD_DISCOVERY_ADDRESS=127.0.0.250 OVERHEAD_AP_ADDRESS=127.0.0.251 "$@"
}
