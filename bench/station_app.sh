# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the whole-application benchmarks: the application's first run
# as a new user with station mode as the start connection, pointed at the
# simulated camera, and the user's pick of the camera in the search sheet.
#
#   station_home DIR CAMERA      a new user's HOME under DIR (exported)
#   station_connect PID LOG      picks the camera and connects; returns once
#                                the stream starts (false when it does not)
#   largest_window PID           "X Y W H" of the program's largest window
#   dismiss_alert PID            closes the alert of a camera that sends another size
#   bench_start PREFIX NUM SCREEN  the run's work folder and display (below)
#   gst_viewer CORES URL W H LOG  the GStreamer viewer the benches compare with
#                                (its pid in gst_pid)
#   ticks PID, hwm_mb PID        CPU ticks (user + system) and peak resident MB
#   median FILE                  the median of a file's numbers, one a line

# A work folder of the run and the processes started into `pids`, both gone
# at exit; then a display of its own (lo brought up for the namespace).
#   bench_start PREFIX DISPLAY_NUM SCREEN   e.g. overhead-measure 45 1600x1000x24
bench_start() {
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    pids=()
    trap bench_cleanup EXIT
    ip link set lo up 2>/dev/null || true
    export DISPLAY=":$2"
    Xvfb "$DISPLAY" -screen 0 "$3" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

bench_cleanup() {
    # Only those still running: a number of one waited for may be another program's by now.
    local running
    running=" $(jobs -p | tr '\n' ' ') "
    for p in "${pids[@]}"; do [[ "$running" == *" $p "* ]] && kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

station_home() {
    local dir=$1 camera=$2 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    export HOME="$dir/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$HOME/.run"
    mkdir -p "$XDG_DATA_HOME/Overhead" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME/Documents"
    chmod 700 "$XDG_RUNTIME_DIR"
    sed '/<key>StartConnectionType<\/key>/,/<\/dict>/ s#<string>0</string>#<string>2</string>#' \
        "$here/resources/Settings.plist" >"$XDG_DATA_HOME/Overhead/Settings.plist"
    export OVERHEAD_DISCOVERY_ADDRESS="$camera" OVERHEAD_AP_ADDRESS="$camera"
}

station_connect() {
    local app_pid=$1 log=$2 sheet="" started="" w geo
    # The device search sheet lists the camera; the user picks it and connects.
    # The sheet is the smaller of the application's two windows (not the
    # 200 x 100 one that shows for a moment while the application starts).
    for _ in $(seq 150); do
        for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
            geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
            eval "$geo"
            if [ "${WIDTH:-0}" -gt 100 ] && [ "$WIDTH" -lt 800 ] && [ "${HEIGHT:-0}" -gt 150 ]; then sheet=$w; break; fi
        done
        [ -n "$sheet" ] && break
        sleep 0.2
    done
    [ -n "$sheet" ] || { echo "no search sheet" >&2; tail -20 "$log" >&2; return 1; }
    for _ in $(seq 100); do grep -q "< found: " "$log" && break; sleep 0.1; done
    sleep 1  # the sheet lists what discovery found
    # The camera's row, then Connect (their places in the station-mode sheet), until the stream starts.
    for _ in $(seq 8); do
        sleep 1
        geo=$(xdotool getwindowgeometry --shell "$sheet" 2>/dev/null) || break  # the sheet went away
        eval "$geo"
        [ -n "${VERBOSE:-}" ] && echo "click in sheet $sheet at $X,$Y ${WIDTH}x$HEIGHT" >&2
        xdotool mousemove $((X + 100)) $((Y + 70)) click 1
        sleep 0.5
        xdotool mousemove $((X + WIDTH - 52)) $((Y + HEIGHT - 24)) click 1
        for _ in $(seq 30); do grep -q "<\* \*\*\*\*\* \*>" "$log" && started=1 && break; sleep 0.2; done
        [ -n "$started" ] && break
    done
    for _ in $(seq 100); do grep -q "<\* \*\*\*\*\* \*>" "$log" && started=1 && break; sleep 0.2; done
    [ -n "$started" ] || { echo "the stream did not start" >&2; tail -20 "$log" >&2; return 1; }
}

largest_window() {
    local best_x=0 best_y=0 best_w=0 best_h=0 w geo
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
        eval "$geo"
        if [ "${WIDTH:-0}" -gt "$best_w" ]; then best_x=$X best_y=$Y best_w=$WIDTH best_h=$HEIGHT; fi
    done
    echo "$best_x $best_y $best_w $best_h"
}

# RTSP, H.264 decoder, conversion and scaling to W x H, an X11 window, each
# picture shown as it is decoded.
gst_viewer() {
    taskset -c "$1" gst-launch-1.0 -q rtspsrc location="$2" protocols=tcp latency=0 \
        ! rtph264depay ! h264parse ! avdec_h264 ! videoconvert ! videoscale \
        ! "video/x-raw,width=$3,height=$4" ! ximagesink sync=false >"$5" 2>&1 &
    gst_pid=$!
    pids+=($gst_pid)
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hwm_mb() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The live view asks the camera for its stored resolution (1080p on a first
# run) and tells the user with an alert when the camera sends another; the
# user closes it with its OK button (bottom right of the alert, a window of
# the application between the sheet's size and the main window's).
dismiss_alert() {
    local w geo
    for _ in $(seq 40); do
        for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
            geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
            eval "$geo"
            if [ "$WIDTH" -gt 300 ] && [ "$WIDTH" -lt 700 ] && [ "$HEIGHT" -lt 300 ]; then
                xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 24)) click 1
                return 0
            fi
        done
        sleep 0.5
    done
    return 1
}
