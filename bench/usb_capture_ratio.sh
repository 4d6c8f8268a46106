#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU of the program's USB capture road beside GStreamer's on the same
# emulated cameras: a 3840 x 2160 MJPEG camera at 30 fps and a second
# 1920 x 1080 one (the picture-in-picture), both taken until each has given
# FRAMES pictures.
#
#   bash bench/usb_capture_ratio.sh [build-dir] [rounds]
#
# Ours: bench/usb_capture_probe, the program's own CaptureSession/VideoStream
# (mmap buffers, copy-out, MJPEG decode to BGRA on the decode thread).
# GStreamer: gst-launch-1.0 with one "v4l2src ! image/jpeg ! jpegdec !
# videoconvert ! video/x-raw,format=BGRA ! fakesink" per camera: the same
# work up to a BGRA picture. Both run under tests/fixtures/uvc/uvc_camera
# (the emulation, pictures encoded once per cycle of 30, costs both the
# same), in turns, pinned to CORES. Prints per round each side's frames per
# second of the first camera and CPU seconds, and the ratio of the median
# CPU times.
#
# Environment: CORES (default 0,1), FRAMES (default 300), BUSY (busy loops
# on the other cores, default 0; the done-when figure uses 4).
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
cores=${CORES:-0,1}
frames=${FRAMES:-300}
busy=${BUSY:-0}
here=$(cd "$(dirname "$0")/.." && pwd)
launcher="$here/$build/tests/fixtures/uvc/uvc_camera"
probe="$here/$build/bench/usb_capture_probe"
for p in "$launcher" "$probe"; do [ -x "$p" ] || { echo "no $p (build first)" >&2; exit 1; }; done
command -v gst-launch-1.0 >/dev/null || { echo "no gst-launch-1.0 (gstreamer1.0-tools)" >&2; exit 1; }

cams=(--camera "node=0,formats=MJPG:3840x2160@30,cycle=30"
      --camera "node=1,name=Overhead R5K,pid=5202,port=3,formats=MJPG:1920x1080@30,cycle=30")
. "$here/bench/busy_loops.sh"
trap stop_busy_loops EXIT
start_busy_loops "$busy" "$cores"

# CPU seconds (user + system) of a command and its children, and its wall time.
measure() {
  local out
  out=$( { /usr/bin/time -f "TIME %e %U %S" taskset -c "$cores" "$@" ; } 2>&1 )
  echo "$out"
}

ours=() theirs=()
for ((r = 1; r <= rounds; r++)); do
  o=$(measure "$launcher" "${cams[@]}" -- "$probe" "$frames")
  ofr=$(echo "$o" | awk '/camera 0:/ {print $3}')
  owall=$(echo "$o" | awk '/^TIME/ {print $2}')
  ocpu=$(echo "$o" | awk '/^TIME/ {printf "%.2f", $3 + $4}')
  pipe=()
  for n in 0 1; do
    pipe+=(v4l2src device=/dev/video$n num-buffers=$frames ! image/jpeg ! jpegdec ! videoconvert !
           video/x-raw,format=BGRA ! fakesink sync=false)
  done
  g=$(measure "$launcher" "${cams[@]}" -- gst-launch-1.0 -q "${pipe[@]}")
  gwall=$(echo "$g" | awk '/^TIME/ {print $2}')
  gcpu=$(echo "$g" | awk '/^TIME/ {printf "%.2f", $3 + $4}')
  printf 'round %d: ours %s frames in %ss, %ss CPU (%.1f fps); gstreamer %s frames in %ss, %ss CPU (%.1f fps)\n' \
    "$r" "$ofr" "$owall" "$ocpu" "$(echo "$ofr / $owall" | bc -l)" "$frames" "$gwall" "$gcpu" \
    "$(echo "$frames / $gwall" | bc -l)"
  ours+=("$ocpu") theirs+=("$gcpu")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
mo=$(median "${ours[@]}") mg=$(median "${theirs[@]}")
printf 'median CPU: ours %ss, gstreamer %ss, ratio %.2f (cores %s, busy loops %d)\n' "$mo" "$mg" \
  "$(echo "$mo / $mg" | bc -l)" "$cores" "$busy"
