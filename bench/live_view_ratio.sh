#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU and peak memory of the live view showing a 1080p network camera in
# station mode beside a plain GStreamer viewer (gst-launch-1.0: RTSP, H.264
# decoder, conversion and scaling to the window's size, an X11 window)
# showing the same stream at the same window size, at 30 and at 60 pictures
# a second.
#
#   unshare -n bash -c 'ip link set lo up; bash bench/live_view_ratio.sh [build-dir] [seconds] [rounds]'
#
# (a network namespace of its own, or any loopback: the simulated camera
# listens on 127.0.0.48 and discovery is pointed at it).
#
# For each rate, each round starts the application anew (a new user's first
# run; it connects and shows the stream) and measures it for the window: the
# CPU time of all its threads (user + system, /proc/<pid>/stat) and its peak
# resident size (VmHWM); then the viewer the same way. The two alternate on
# the same cores, so a change of the machine's load falls on both; the camera
# runs on others. Prints each round with the load, then per rate the medians'
# ratios (goal: at most 0.9 x the viewer's CPU, 1.1 x its memory).
#
# Environment: DISPLAY_NUM (default 48), CAMERA (default 127.0.0.48), RATES
# (default "30 60"), SIZE (default 1920x1080), CORES (default 0,1),
# OTHER_CORES (the camera's, default 4-7), APP and SIM (the programs, by
# default the build's).
set -euo pipefail

build=${1:-build}
seconds=${2:-20}
rounds=${3:-3}
display_num=${DISPLAY_NUM:-48}
camera=${CAMERA:-127.0.0.48}
rates=${RATES:-30 60}
size=${SIZE:-1920x1080}
cores=${CORES:-0,1}
other_cores=${OTHER_CORES:-4-7}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/station_round.sh"
station_programs
need_gst
bench_start overhead-live "$display_num" 1600x1000x24

summary=()
for fps in $rates; do
    start_camera "$other_cores" "$size" "$fps"
    : >"$work/app.cpu"
    : >"$work/app.mb"
    : >"$work/viewer.cpu"
    : >"$work/viewer.mb"
    for round in $(seq "$rounds"); do
        rm -rf "$work/home"
        station_home "$work" "$camera"
        load0=$(load)
        start_station_app "$cores"
        sleep 3
        read -r _ _ win_w win_h < <(largest_window "$app_pid")
        sample_window "$app_pid"
        app_mb=$window_mb
        app_cpu=$(cpu_pct "$window_ticks")
        stop_program "$app_pid"

        viewer_window "$cores" "rtsp://$camera/video1.sdp" "$win_w" "$win_h" "$work/gst.log"
        gst_mb=$window_mb
        gst_cpu=$(cpu_pct "$window_ticks")

        echo "$app_cpu" >>"$work/app.cpu"
        echo "$app_mb" >>"$work/app.mb"
        echo "$gst_cpu" >>"$work/viewer.cpu"
        echo "$gst_mb" >>"$work/viewer.mb"
        awk -v f="$fps" -v r="$round" -v ac="$app_cpu" -v am="$app_mb" -v gc="$gst_cpu" -v gm="$gst_mb" \
            -v w="${win_w}x$win_h" -v l0="$load0" -v l1="$(load)" \
            'BEGIN {printf "%dfps round %d: live view cpu %.0f%% %d MB, viewer cpu %.0f%% %d MB: cpu %.2f x, memory %.2f x; window %s; load %s -> %s\n",
                    f, r, ac, am, gc, gm, ac / gc, am / gm, w, l0, l1}'
    done
    stop_program "$sim_pid"
    summary+=("$(awk -v f="$fps" -v s="$size" -v ac="$(median "$work/app.cpu")" -v am="$(median "$work/app.mb")" \
        -v gc="$(median "$work/viewer.cpu")" -v gm="$(median "$work/viewer.mb")" -v n="$rounds" \
        'BEGIN {printf "%s at %d/s: live view cpu %.0f%% %d MB beside the GStreamer viewer %.0f%% %d MB: cpu %.2f x (goal: at most 0.9), memory %.2f x (goal: at most 1.1); medians of %d rounds",
                s, f, ac, am, gc, gm, ac / gc, am / gm, n}')")
done
printf '%s\n' "${summary[@]}"
