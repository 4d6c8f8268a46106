#!/usr/bin/env bash
# Whole-application CPU time and peak memory while the live view shows a
# 1080p30 network camera in station mode, beside a plain FFmpeg viewer
# (ffplay) decoding and showing the same stream at the same window size.
#
# Everything stays inside one network namespace and one display:
#   /work/bin/isolated bash bench/measure_app.sh [build-dir] [seconds]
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

work=$(mktemp -d /tmp/overhead-measure.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up 2>/dev/null || true
export DISPLAY=":$display_num"
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$sim" --address "$camera" --http --rtsp --rtsp-size 1920x1080 --rtsp-fps 30 >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 1

# A first run as a new user, with station mode as the start connection.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$HOME/.run"
mkdir -p "$XDG_DATA_HOME/Overhead" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"
sed '/<key>StartConnectionType<\/key>/,/<\/dict>/ s#<string>0</string>#<string>2</string>#' \
    "$here/resources/Settings.plist" >"$XDG_DATA_HOME/Overhead/Settings.plist"
export OVERHEAD_DISCOVERY_ADDRESS="$camera" OVERHEAD_AP_ADDRESS="$camera"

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

# The device search sheet lists the camera; the user picks it and connects.
# The sheet is the smaller of the application's two windows.
sheet=""
for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
        eval "$geo"
        if [ "${WIDTH:-0}" -gt 100 ] && [ "$WIDTH" -lt 800 ]; then sheet=$w; break; fi
    done
    [ -n "$sheet" ] && break
    sleep 0.2
done
[ -n "$sheet" ] || { echo "no search sheet" >&2; tail -20 "$work/app.log" >&2; exit 1; }
for _ in $(seq 100); do grep -q "< found: " "$work/app.log" && break; sleep 0.1; done
sleep 1  # the sheet lists what discovery found
# The camera's row, then Connect (their places in the station-mode sheet), until the stream starts.
started=""
for _ in $(seq 8); do
    sleep 1
    geo=$(xdotool getwindowgeometry --shell "$sheet" 2>/dev/null) || break  # the sheet went away
    eval "$geo"
    [ -n "${VERBOSE:-}" ] && echo "click in sheet $sheet at $X,$Y ${WIDTH}x$HEIGHT" >&2
    xdotool mousemove $((X + 100)) $((Y + 70)) click 1
    sleep 0.5
    xdotool mousemove $((X + WIDTH - 52)) $((Y + HEIGHT - 24)) click 1
    for _ in $(seq 30); do grep -q "<\* \*\*\*\*\* \*>" "$work/app.log" && started=1 && break; sleep 0.2; done
    [ -n "$started" ] && break
done
for _ in $(seq 100); do grep -q "<\* \*\*\*\*\* \*>" "$work/app.log" && started=1 && break; sleep 0.2; done
[ -n "$started" ] || { echo "the stream did not start" >&2; tail -20 "$work/app.log" >&2; exit 1; }
sleep 5
if [ -n "${SHOT:-}" ]; then
    import -window root "$SHOT"
fi
win_w=0 win_h=0
for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$geo"
    [ "${WIDTH:-0}" -gt "$win_w" ] && win_w=$WIDTH win_h=$HEIGHT
done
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
