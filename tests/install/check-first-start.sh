#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The first start on a desktop whose session services are missing or never
# come up: the program asks no D-Bus service to start before its live view
# is up (each such start waits as long as D-Bus lets it: 25 s when the
# service never answers), with GTK running in it as on a GNOME-like desktop
# (Qt's GTK platform theme, where it is installed), and starts without any
# session bus too. Skipped (77) without an X server to run or a bus daemon.
#
#   check-first-start.sh <build-dir> [time-scale]
set -euo pipefail
build=$(cd "$1" && pwd)
scale=${OVERHEAD_TEST_TIME_SCALE:-${2:-1}}
for tool in xvfb-run Xvfb dbus-daemon dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/overhead-first-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The session services a desktop program may meet, each of which fails at
# once when started, after noting that it was asked for.
mkdir -p "$work/services"
for name in org.a11y.Bus org.freedesktop.portal.Desktop org.freedesktop.secrets org.freedesktop.Notifications \
    ca.desrt.dconf org.gtk.vfs.Daemon org.freedesktop.impl.portal.PermissionStore org.kde.StatusNotifierWatcher \
    com.canonical.AppMenu.Registrar org.freedesktop.ScreenSaver org.freedesktop.FileManager1; do
    printf '[D-BUS Service]\nName=%s\nExec=/bin/sh -c "echo %s >>%s/started"\n' "$name" "$name" "$work" \
        >"$work/services/$name.service"
done
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

theme=""
for dir in $(qtpaths6 --plugin-dir 2>/dev/null || true) ${QT_PLUGIN_PATH:+${QT_PLUGIN_PATH//:/ }}; do
    [ -f "$dir/platformthemes/libqgtk3.so" ] && theme=gtk3
done
[ -n "$theme" ] || echo "Qt's GTK platform theme is not installed: the start is checked with Qt's own"

# start <label> [dbus-run-session arguments...]: the program on its own X
# display, from a fresh home, until its live view is up; then it is ended.
start() {
    local label=$1; shift
    local home="$work/home-$label"
    mkdir -p "$home/.run"
    chmod 700 "$home/.run"
    cat >"$work/run-$label.sh" <<RUN
set -u
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.run" QT_QPA_PLATFORM=xcb \
    ${theme:+QT_QPA_PLATFORMTHEME=$theme XDG_CURRENT_DESKTOP=GNOME}
unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
cd "$home"
"$build/overhead" >"$work/$label.log" 2>&1 &
pid=\$!
tries=$((3000 * scale))
until grep -qF '< ConnectionType: ' "$work/$label.log"; do
    tries=\$((tries - 1))
    if [ \$tries -le 0 ] || ! kill -0 \$pid 2>/dev/null; then kill -KILL \$pid 2>/dev/null; exit 3; fi
    sleep 0.02
done
kill -TERM \$pid
wait \$pid
RUN
    local status=0
    env -u DBUS_SESSION_BUS_ADDRESS xvfb-run -a -s '-screen 0 1280x800x24' "$@" bash "$work/run-$label.sh" \
        >"$work/$label.out" 2>&1 || status=$?
    if [ "$status" -eq 3 ]; then tail -30 "$work/$label.log"; fail "$label: no live view"; fi
    [ "$status" -eq 0 ] || { cat "$work/$label.out"; tail -30 "$work/$label.log"; fail "$label: ended with status $status"; }
}

start session-bus dbus-run-session --config-file="$work/session.conf" --
[ ! -s "$work/started" ] || fail "the start asked these services to start: $(sort -u "$work/started" | tr '\n' ' ')"
start no-session-bus
echo "started with a session bus (${theme:-the default} theme), asking no service to start, and without a bus"
