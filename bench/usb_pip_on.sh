#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the picture-in-picture inset of the running program on with its
# second camera, as a user does: Settings, the PIP tab, the second device,
# Close, then the PIP button of the left bar. The places are those of this
# build's windows at their first size (main window at X Y, W x H).
#
#   bash bench/usb_pip_on.sh PID X Y W H
set -euo pipefail
pid=$1 x=$2 y=$3
settings_window() {
  local w geo
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    geo=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$geo"
    [ "${WIDTH:-0}" -eq 800 ] && [ "${HEIGHT:-0}" -eq 600 ] && { echo "$X $Y"; return 0; }
  done
  return 1
}
# The top bar shows under the pointer; Settings is at its right end. A busy machine
# may show the bar late: the click is tried again.
s=""
for _ in 1 2 3 4 5; do
  xdotool mousemove $((x + 500)) $((y + 300)); sleep 0.3
  xdotool mousemove $((x + 500)) $((y + 40)); sleep 1
  xdotool mousemove $((x + 924)) $((y + 40)) click 1
  for _ in $(seq 15); do s=$(settings_window) && break; sleep 0.2; done
  [ -n "$s" ] && break
done
[ -n "$s" ] || { echo "no settings window" >&2; exit 1; }
read -r sx sy <<<"$s"
xdotool mousemove $((sx + 93)) $((sy + 13)) click 1; sleep 1.5     # the PIP tab
xdotool mousemove $((sx + 595)) $((sy + 45)) click 1; sleep 1.5    # Device
xdotool key Down Return; sleep 1.5                                 # the second camera
xdotool mousemove $((sx + 749)) $((sy + 577)) click 1; sleep 1.5   # Close
xdotool mousemove $((x + 28)) $((y + 183)) click 1                 # PIP
