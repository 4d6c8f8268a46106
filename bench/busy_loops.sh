# SPDX-License-Identifier: GPL-3.0-or-later
# Busy loops that keep cores of the machine busy beside a measurement, sourced
# by the bench scripts:
#   start_busy_loops N CORES [ON]  N loops, on the cores not in CORES (the
#                                  measured program's, a comma list), or on the
#                                  cores in ON when given; round robin; ON "any":
#                                  free to run on any core, as other programs' work
#   stop_busy_loops                ends them
# Their pids are in busy_pids.
busy_pids=()

start_busy_loops() {
  local n=$1 program=$2 on=${3:-} c i
  local targets=()
  if [ -n "$on" ]; then
    IFS=, read -r -a targets <<<"$on"
  else
    for c in $(seq 0 $(($(nproc) - 1))); do [[ ",$program," == *",$c,"* ]] || targets+=("$c"); done
  fi
  if [ "$on" = any ]; then
    for ((i = 0; i < n; i++)); do
      sh -c 'while :; do :; done' &
      busy_pids+=($!)
    done
    return
  fi
  for ((i = 0; i < n; i++)); do
    taskset -c "${targets[$((i % ${#targets[@]}))]:-0}" sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
}

stop_busy_loops() {
  local p
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  busy_pids=()
}
