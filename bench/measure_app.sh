#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-application CPU time and peak memory while the live view shows a
# 1080p30 network camera in station mode, beside a plain FFmpeg viewer
# (ffplay) decoding and showing the same stream at the same window size.
#
# Everything stays inside one network namespace and one display:
#   unshare -n bash -c 'ip link set lo up; bash bench/measure_app.sh [build-dir] [seconds]'
# (any other way of giving the script its own loopback works too: the
# simulated camera listens on 127.0.0.45 and discovery is pointed at it).
#
# For each program it reports the CPU time over the window (user+system of
# all its threads, from /proc/<pid>/stat), the share of a core, the busiest
# threads (from /proc/<pid>/task/*/stat) and the peak resident size (VmHWM).
# Both programs are pinned to the same two cores.
#
# Environment: APP and SIM (the programs, default from the build), DISPLAY_NUM (default 45), CAMERA (default 127.0.0.45),
# CORES (default 0,1), SHOT (a file for a screenshot of the application's
# window once the stream shows), PROFILE=perf|heaptrack (record the
# application while it is measured; the report goes next to SHOT or /tmp).
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
display_num=${DISPLAY_NUM:-45}
camera=${CAMERA:-127.0.0.45}
cores=${CORES:-0,1}
here=$(cd "$(dirname "$0")/.." && pwd)
app=${APP:-"$here/$build/overhead"}
sim=${SIM:-"$here/$build/tests/fixtures/sim_camera"}
[ -x "$app" ] || { echo "no $app" >&2; exit 1; }

. "$here/bench/station_app.sh"
bench_start overhead-measure "$display_num" 1600x1000x24

"$sim" --address "$camera" --http --rtsp --rtsp-size 1920x1080 --rtsp-fps 30 >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 1

station_home "$work" "$camera"

# CPU ticks (user+system) of a process and of each of its threads.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
thread_ticks() {
    for t in /proc/"$1"/task/*; do
        [ -r "$t/stat" ] || continue
        # The name is in parentheses and may hold blanks.
        sed -E 's/^[0-9]+ \((.*)\) [A-Za-z] (.*)$/\1|\2/' "$t/stat" |
            awk -F'|' '{split($2, f, " "); print f[11] + f[12] "\t" $1}'
    done
}
hz=$(getconf CLK_TCK)

# Measures a running process for the window; prints one summary line and its busiest threads.
measure() {
    local name=$1 pid=$2
    thread_ticks "$pid" | sort -k2 >"$work/$name.t0"
    local t0; t0=$(ticks "$pid")
    sleep "$seconds"
    local t1; t1=$(ticks "$pid")
    thread_ticks "$pid" | sort -k2 >"$work/$name.t1"
    local hwm; hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    local cpu=$(( t1 - t0 ))
    awk -v n="$name" -v c="$cpu" -v hz="$hz" -v s="$seconds" -v m="$hwm" \
        'BEGIN {printf "%-16s cpu %.2f s over %d s = %.0f%% of a core, peak rss %.0f MB\n", n, c / hz, s, 100 * c / hz / s, m / 1024}'
    # Per thread: ticks at the end minus at the start, by name (threads of one name summed).
    awk -F'\t' -v hz="$hz" -v s="$seconds" '
        NR == FNR { a[$2] += $1; next }
        { b[$2] += $1 }
        END { for (k in b) { d = b[k] - a[k]; if (d > 0) printf "    %5.1f%%  %s\n", 100 * d / hz / s, k } }' \
        "$work/$name.t0" "$work/$name.t1" | sort -rn | head -8
}

# --- the application -----------------------------------------------------------------------
profile_cmd=()
case "${PROFILE:-}" in
heaptrack) profile_cmd=(heaptrack -o "${SHOT%.*}-heaptrack") ;;
esac
taskset -c "$cores" "${profile_cmd[@]}" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
[ "${PROFILE:-}" = heaptrack ] && { sleep 2; app_pid=$(pgrep -n -f "^$app" || echo "$app_pid"); }

station_connect "$app_pid" "$work/app.log" || exit 1
sleep 5
if [ -n "${SHOT:-}" ]; then
    import -window root "$SHOT"
fi
read -r _ _ win_w win_h < <(largest_window "$app_pid")
echo "application window ${win_w}x${win_h}"
if [ "${PROFILE:-}" = perf ]; then
    perf record -F 499 -g -p "$app_pid" -o "${SHOT%.*}-perf.data" -- sleep "$seconds" >/dev/null 2>&1 &
fi
measure overhead "$app_pid"
[ -n "${VERBOSE:-}" ] && tail -40 "$work/app.log"
grep -c "RawBufferCopyWithPixelBuffer failed" "$work/app.log" >/dev/null || true
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true

# --- the plain viewer at the same window size -----------------------------------------------
# ffplay as it comes (SDL's OpenGL renderer, here in software), then with SDL's
# plain software renderer, the cheaper of the two.
for renderer in default software; do
    if [ "$renderer" = software ]; then export SDL_RENDER_DRIVER=software; fi
    taskset -c "$cores" ffplay -loglevel error -rtsp_transport tcp -x "$win_w" -y "$win_h" -an \
        "rtsp://$camera/video1.sdp" >"$work/ffplay.log" 2>&1 &
    ff_pid=$!
    pids+=($ff_pid)
    sleep 5
    measure "ffplay-$renderer" "$ff_pid"
    kill "$ff_pid" 2>/dev/null || true
    wait "$ff_pid" 2>/dev/null || true
done
