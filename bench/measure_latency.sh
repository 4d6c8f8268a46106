#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Glass-to-glass latency of the live view showing a 1080p30 network camera in
# station mode, beside a plain FFmpeg viewer (ffplay) showing the same stream
# at the same time: the simulated camera draws each picture's capture time
# into it (--rtsp-timecode) and bench/latency/latency_probe reads it off
# both windows of the display, a millisecond apart.
#
#   unshare -n bash -c 'ip link set lo up; bash bench/measure_latency.sh [build-dir] [seconds]'
#
# (a network namespace of its own, or any loopback: the simulated camera
# listens on 127.0.0.57 and discovery is pointed at it).
# Each program has two cores of its own; the camera and the probe run on others.
# Prints, per window, the pictures seen and the spread of now - capture time
# (p10, median, p90, p99), and the application's median against the viewer's
# ("vs ffplay"); and the same for a third stream through the application's own
# demultiplexer and decoder inside the probe, read as each picture is decoded
# ("decoded"): the live view's row less that one is its render and paint.
#
# Environment: DISPLAY_NUM (default 57), CAMERA (default 127.0.0.57),
# APP_CORES (default 0,1), VIEWER_CORES (default 2,3), OTHER_CORES (the camera
# and the probe, default 4-7), VIEWER_OPTS (ffplay's; by default its low-delay
# ones, and every picture shown as soon as it is decoded, as the live view
# does: ffplay otherwise paces pictures by their stream times from the first,
# which came in a burst with the probe, and shows them 250 ms late), SHOT (a
# file for a screenshot once both show), APP and SIM (the application and the
# simulated camera, by default the build's).
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
display_num=${DISPLAY_NUM:-57}
camera=${CAMERA:-127.0.0.57}
app_cores=${APP_CORES:-0,1}
viewer_cores=${VIEWER_CORES:-2,3}
other_cores=${OTHER_CORES:-4-7}
viewer_opts=${VIEWER_OPTS:--fflags nobuffer -flags low_delay -framedrop -vf setpts=0}
here=$(cd "$(dirname "$0")/.." && pwd)
app=${APP:-"$here/$build/overhead"}
sim=${SIM:-"$here/$build/tests/fixtures/sim_camera"}
probe="$here/$build/bench/latency_probe"
for p in "$app" "$sim" "$probe"; do [ -x "$p" ] || { echo "no $p (build first)" >&2; exit 1; }; done

. "$here/bench/station_app.sh"
bench_start overhead-latency "$display_num" 3400x1100x24

taskset -c "$other_cores" "$sim" --address "$camera" --http --rtsp --rtsp-size 1920x1080 --rtsp-fps 30 \
    --rtsp-timecode >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 1

station_home "$work" "$camera"

taskset -c "$app_cores" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
station_connect "$app_pid" "$work/app.log" || exit 1
sleep 3
read -r app_x app_y app_w app_h < <(largest_window "$app_pid")
echo "application window ${app_w}x${app_h} at $app_x,$app_y"

# The viewer beside it, at the application window's size.
viewer_x=$((app_x + app_w + 20))
# shellcheck disable=SC2086  # the options are words
taskset -c "$viewer_cores" ffplay -loglevel error -rtsp_transport tcp $viewer_opts -x "$app_w" -y "$app_h" \
    -left "$viewer_x" -top 0 -an "rtsp://$camera/video1.sdp" >"$work/ffplay.log" 2>&1 &
ff_pid=$!
pids+=($ff_pid)
# Its window shows once the stream has opened (seconds on a busy machine).
for _ in $(seq 60); do
    sleep 0.5
    read -r ff_x ff_y ff_w ff_h < <(largest_window "$ff_pid")
    [ "$ff_w" -gt 0 ] && break
done
sleep 3
echo "viewer window ${ff_w}x${ff_h} at $ff_x,$ff_y (ffplay $viewer_opts)"
[ -n "${SHOT:-}" ] && import -window root "$SHOT"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
taskset -c "$other_cores" "$probe" --seconds "$seconds" --decoded "$camera" "ffplay=$ff_x,$ff_y,$ff_w,$ff_h" \
    "overhead=$app_x,$app_y,$app_w,$app_h"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
