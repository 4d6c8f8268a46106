#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU of the program showing emulated USB cameras on screen, beside GStreamer
# showing the same cameras:
#   gst-launch-1.0 v4l2src ! jpegdec ! videoconvert ! videoscale ! ximagesink
# (one such pipeline per camera), in turns on the same cores and display.
#
#   bash bench/usb_display_ratio.sh [build-dir] [rounds] [seconds]
#
# Two cases, each round: "one camera" (a 3840 x 2160 MJPEG camera at 30 fps
# in the live view) and "pip" (the same, with a second, 1920 x 1080 camera as
# the picture-in-picture inset). The program is the real binary as a user
# starts it (USB, the search finds the cameras), on a private Xvfb; for the
# inset, Settings -> PIP picks the second camera and the PIP button turns it
# on (xdotool at the places of this build's windows). For each side it prints
# the CPU time over the window (user + system of all threads), the share of a
# core and the pictures drawn on screen per second (bench/usb/paint_rate,
# through the DAMAGE extension), and at the end the ratio of the medians.
#
# Environment: CORES (default 0,1), BUSY (busy loops on other cores, default
# 0), DISPLAY_NUM (default 57), GST_SIZE=WxH (GStreamer scales to this size
# instead of drawing the camera's own; default: as the pipeline above),
# CASES (default "one pip"), KEEP=1 (keep the work folder, with the logs
# and a screenshot of each side).
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
seconds=${3:-20}
cores=${CORES:-0,1}
busy=${BUSY:-0}
cases=${CASES:-one pip}
here=$(cd "$(dirname "$0")/.." && pwd)
launcher="$here/$build/tests/fixtures/uvc/uvc_camera"
app="$here/$build/overhead"
rate="$here/$build/bench/usb_paint_rate"
for p in "$launcher" "$app" "$rate"; do [ -x "$p" ] || { echo "no $p (build first)" >&2; exit 1; }; done
command -v gst-launch-1.0 >/dev/null || { echo "no gst-launch-1.0 (gstreamer1.0-tools)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "no xdotool" >&2; exit 1; }

. "$here/bench/station_app.sh"
bench_start overhead-usb-display "${DISPLAY_NUM:-57}" 3840x3300x24
if [ -n "${KEEP:-}" ]; then trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; echo "work: $work"' EXIT; fi

main_cam="node=0,formats=MJPG:3840x2160@30,cycle=30"
pip_cam="node=1,name=Overhead R5K,pid=5202,port=3,formats=MJPG:1920x1080@30,cycle=30"

. "$here/bench/busy_loops.sh"
start_busy_loops "$busy" "$cores"
pids+=("${busy_pids[@]}")

# A new user's HOME: the program starts on USB as it comes.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/.run"
export OVERHEAD_DISCOVERY_ADDRESS=127.0.0.250 OVERHEAD_AP_ADDRESS=127.0.0.251
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Measures a running process: "<cpu seconds> <share %> <pictures/s> <inset pictures/s>".
# The pictures are those of its largest window: at least half its size, the inset a sixteenth.
measure() {
  local pid=$1 name=$2 t0 t1 x y w h counts
  [ -r "/proc/$pid/stat" ] || { echo "$name: the program ended before it was measured" >&2; tail -20 "$work/$name.log" >&2; return 1; }
  read -r x y w h < <(largest_window "$pid")
  t0=$(ticks "$pid")
  counts=$("$rate" "$seconds" "$((w / 2))x$((h / 2))" "$((w / 16))x$((h / 16))")
  t1=$(ticks "$pid")
  echo "$counts" >"$work/$name.paint"
  [ -n "${KEEP:-}" ] && import -window root "$work/$name.png" 2>/dev/null || true
  # The largest window's line (GStreamer draws one window per camera).
  local pics inset
  pics=$(echo "$counts" | awk -v W="$w" -v H="$h" '$2 ~ "^" W "x" H "\\+" {gsub(",", "", $4); print $4}' | head -1)
  inset=$(echo "$counts" | awk -v W="$w" -v H="$h" '$2 ~ "^" W "x" H "\\+" {gsub(",", "", $6); print $6}' | head -1)
  awk -v c="$((t1 - t0))" -v hz="$hz" -v s="$seconds" -v p="${pics:-0}" -v i="${inset:-0}" \
    'BEGIN {printf "%.2f %.0f %.1f %.1f\n", c / hz, 100 * c / hz / s, p / s, i / s}'
}

wait_window() {  # waits for a window of the process at least W wide; false when none comes
  local pid=$1 min=$2
  for _ in $(seq 150); do
    read -r _ _ w _ < <(largest_window "$pid")
    [ "${w:-0}" -ge "$min" ] && return 0
    sleep 0.2
  done
  return 1
}

# The program on the cameras: started as a user starts it, left to find them and show the
# picture; its process in `started`.
run_app() {
  local pip=$1 name=$2 log="$work/$2.log" pid
  rm -rf "$HOME"; mkdir -p "$XDG_RUNTIME_DIR" "$HOME/Documents"; chmod 700 "$XDG_RUNTIME_DIR"
  local cams=(--camera "$main_cam")
  [ "$pip" = 1 ] && cams+=(--camera "$pip_cam")
  taskset -c "$cores" "$launcher" "${cams[@]}" --log "$work/$name.uvc" -- "$app" >"$log" 2>&1 &
  pid=$!
  pids+=($pid)
  wait_window "$pid" 800 || { echo "$name: no window" >&2; tail -20 "$log" >&2; return 1; }
  # The search sheet closes by itself once it has found the cameras; the picture follows.
  for _ in $(seq 300); do grep -q "STREAMON" "$work/$name.uvc" 2>/dev/null && break; sleep 0.2; done
  grep -q "STREAMON" "$work/$name.uvc" || { echo "$name: the camera never streamed" >&2; tail -20 "$log" >&2; return 1; }
  if [ "$pip" = 1 ]; then pip_on "$pid" "$work/$name.uvc" || return 1; fi
  sleep 5
  started=$pid
}

# Settings -> PIP: the second camera; then the PIP button. The places are this build's.
pip_on() {
  local pid=$1 uvc=$2 x y w h
  read -r x y w h < <(largest_window "$pid")
  "${PIP_ON:-$here/bench/usb_pip_on.sh}" "$pid" "$x" "$y" "$w" "$h" || return 1
  for _ in $(seq 50); do [ "$(grep -c '^video1 STREAMON' "$uvc")" -ge 1 ] && return 0; sleep 0.2; done
  echo "the inset camera never streamed" >&2
  return 1
}

# GStreamer on the same cameras; its process in `started`.
run_gst() {
  local pip=$1 name=$2 pipe=() n
  local scale=()
  [ -n "${GST_SIZE:-}" ] && scale=("video/x-raw,width=${GST_SIZE%x*},height=${GST_SIZE#*x}" "!")
  local cams=(--camera "$main_cam")
  [ "$pip" = 1 ] && cams+=(--camera "$pip_cam")
  for n in $(seq 0 "$pip"); do
    pipe+=(v4l2src device=/dev/video$n ! jpegdec ! videoconvert ! videoscale ! "${scale[@]}" ximagesink)
  done
  taskset -c "$cores" "$launcher" "${cams[@]}" --log "$work/$name.uvc" -- gst-launch-1.0 -q "${pipe[@]}" \
    >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  wait_window "$pid" 100 || { echo "$name: no window" >&2; tail -20 "$work/$name.log" >&2; return 1; }
  sleep 3
  # The second camera's window beside the first, where it is drawn.
  if [ "$pip" = 1 ]; then
    local w geo
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
      eval "$geo"
      [ "${HEIGHT:-0}" -lt 2160 ] && xdotool windowmove "$w" 0 2200
    done
  fi
  sleep 2
  started=$pid
}

stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

declare -A ours theirs
for ((r = 1; r <= rounds; r++)); do
  for c in $cases; do
    pip=0; [ "$c" = pip ] && pip=1
    run_app "$pip" "app-$c-$r" || exit 1
    pid=$started
    read -r ocpu oshare ofps oinset < <(measure "$pid" "app-$c-$r")
    stop "$pid"
    run_gst "$pip" "gst-$c-$r" || exit 1
    pid=$started
    read -r gcpu gshare gfps _ < <(measure "$pid" "gst-$c-$r")
    gfps2=""
    [ "$pip" = 1 ] && gfps2=$(awk -v s="$seconds" '/^window 1920x1080/ {gsub(",", "", $4); printf "%.1f", $4 / s}' "$work/gst-$c-$r.paint")
    stop "$pid"
    # CPU per main picture shown: a side that shows fewer pictures spends less.
    oper=$(awk -v c="$ocpu" -v f="$ofps" -v s="$seconds" 'BEGIN {printf "%.1f", (f > 0 ? 1000 * c / (f * s) : 0)}')
    gper=$(awk -v c="$gcpu" -v f="$gfps" -v s="$seconds" 'BEGIN {printf "%.1f", (f > 0 ? 1000 * c / (f * s) : 0)}')
    printf 'round %d %-3s: ours %ss CPU (%s%% of a core), %s pictures/s%s, %s ms a picture; gstreamer %ss CPU (%s%%), %s pictures/s%s, %s ms a picture; load %s\n' \
      "$r" "$c" "$ocpu" "$oshare" "$ofps" "$([ "$pip" = 1 ] && echo ", inset $oinset/s")" "$oper" "$gcpu" "$gshare" "$gfps" \
      "$([ "$pip" = 1 ] && echo ", second window ${gfps2:-0}/s")" "$gper" "$(cut -d' ' -f1 /proc/loadavg)"
    ours[$c]="${ours[$c]:-} $ocpu" theirs[$c]="${theirs[$c]:-} $gcpu"
  done
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
for c in $cases; do
  # shellcheck disable=SC2086
  mo=$(median ${ours[$c]}) mg=$(median ${theirs[$c]})
  printf 'median CPU %-3s: ours %ss, gstreamer %ss, ratio %.2f (%s s each, cores %s, busy loops %d)\n' "$c" "$mo" "$mg" \
    "$(echo "$mo / $mg" | bc -l)" "$seconds" "$cores" "$busy"
done
