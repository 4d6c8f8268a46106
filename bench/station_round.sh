# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benches whose rounds run the application in station mode
# against the simulated camera, beside a GStreamer viewer (it sources
# station_app.sh too). With `here`, `build`, `camera` and `seconds` set:
#
#   station_programs [PROGRAM...]  app and sim (APP and SIM, by default the
#                                  build's), checked with the programs given
#   need_gst                       ends the run where gst-launch-1.0 is missing
#   start_camera CORES SIZE FPS [OPTION...]  the simulated camera on $camera,
#                                  its log in $work/sim.log (pid in sim_pid)
#   start_station_app CORES        the application, its log in $work/app.log,
#                                  once connected to the camera (pid in app_pid)
#   sample_window PID              the CPU ticks PID takes over $seconds
#                                  (window_ticks), then its peak MB (window_mb)
#   viewer_window CORES URL W H LOG  the viewer shown, sampled as above, ended
#   stop_program PID               ends PID and waits for it
#   load                           the machine's load over the last minute
#   cpu_pct TICKS                  TICKS over $seconds as the share of a core

. "$here/bench/station_app.sh"

hz=$(getconf CLK_TCK)

station_programs() {
    local p
    app=${APP:-"$here/$build/overhead"}
    sim=${SIM:-"$here/$build/tests/fixtures/sim_camera"}
    for p in "$app" "$sim" "$@"; do [ -x "$p" ] || { echo "no $p (build first)" >&2; exit 1; }; done
}

need_gst() {
    command -v gst-launch-1.0 >/dev/null || { echo "no gst-launch-1.0 (scripts/install-deps)" >&2; exit 1; }
}

start_camera() {
    local on=$1 size=$2 fps=$3
    shift 3
    taskset -c "$on" "$sim" --address "$camera" --http --rtsp --rtsp-size "$size" --rtsp-fps "$fps" "$@" \
        >"$work/sim.log" 2>&1 &
    sim_pid=$!
    pids+=($sim_pid)
    sleep 1
}

start_station_app() {
    taskset -c "$1" "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    station_connect "$app_pid" "$work/app.log" || exit 1
}

sample_window() {
    local t0
    t0=$(ticks "$1")
    sleep "$seconds"
    window_ticks=$(($(ticks "$1") - t0))
    window_mb=$(hwm_mb "$1")
}

viewer_window() {
    gst_viewer "$@"
    sleep 3
    sample_window "$gst_pid"
    stop_program "$gst_pid"
}

stop_program() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

load() { cut -d' ' -f1 /proc/loadavg; }
cpu_pct() { awk -v d="$1" -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.1f", 100 * d / hz / s}'; }
