#!/usr/bin/env bash
# The installation a user gets: the Debian package builds with the
# dependencies the package system finds, holds just the program, its desktop
# entry, icons and metadata, which pass their validators; installed into a
# scratch root, the program starts offscreen from the desktop entry's
# command, shows the live view and ends cleanly. `cmake --install` with a
# prefix and DESTDIR puts the same files there.
#
#   check-install.sh <build-dir> [time-scale]
set -euo pipefail
build=$(cd "$1" && pwd)
scale=${OVERHEAD_TEST_TIME_SCALE:-${2:-1}}
work=$(mktemp -d "${TMPDIR:-/tmp}/overhead-install.XXXXXX")
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits (a generous bound) until the file holds the text.
wait_for_text() {
    local file=$1 text=$2 tries=$((3000 * scale))
    while ! grep -qF -- "$text" "$file" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        [ -z "${3:-}" ] || kill -0 "$3" 2>/dev/null || return 1
        sleep 0.02
    done
}

version_line=$("$build/overhead" --version)   # "Overhead V1.0 (1)"
version_pattern='^([A-Za-z]+) V([^ ]+) [(]([^)]+)[)]$'
[[ $version_line =~ $version_pattern ]] || fail "--version printed '$version_line'"
name=${BASH_REMATCH[1]} version=${BASH_REMATCH[2]} build_number=${BASH_REMATCH[3]}

# ---- the package, as `make package` makes it
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack did not make the package"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "overhead_${version}-${build_number}_${arch}.deb" ] || fail "package named $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = overhead ] || fail "Package: $(field Package)"
[ "$(field Version)" = "${version}-${build_number}" ] || fail "Version: $(field Version), --version: $version_line"
depends=$(field Depends)
# Found by dpkg-shlibdeps in the program, and the libraries it opens at their first call.
for want in 'libqt6widgets6 ' 'libc6 ' 'libavformat[0-9]+ ' 'libavcodec[0-9]+ ' 'libcurl[0-9]+ ' 'libsecret-1-0 ' 'libnm0' 'libportaudio2' 'libpipewire-0.3-0 ' 'libturbojpeg0 '; do
    grep -Eq "(^|, )${want}" <<<"$depends" || fail "Depends lacks ${want}: $depends"
done
grep -q '(>= ' <<<"$depends" || fail "Depends without versions: $depends"

# ---- what it holds
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort >"$work/files"
id=$(sed -n 's|^usr/share/applications/\(.*\)\.desktop$|\1|p' "$work/files")
[ -n "$id" ] || fail "no desktop entry in the package"
{
    echo usr/bin/overhead
    echo "usr/share/applications/$id.desktop"
    echo "usr/share/metainfo/$id.metainfo.xml"
    echo "usr/share/icons/hicolor/scalable/apps/$id.svg"
    for side in 16 24 32 48 64 128 256 512; do echo "usr/share/icons/hicolor/${side}x${side}/apps/$id.png"; done
} | sort >"$work/expected"
diff "$work/expected" "$work/files" >"$work/files.diff" || { cat "$work/files.diff"; fail "the package holds other files"; }
# Each PNG is the size its folder says (width and height from its IHDR chunk).
for side in 16 24 32 48 64 128 256 512; do
    png="$root/usr/share/icons/hicolor/${side}x${side}/apps/$id.png"
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [ "$got" = "${side}x${side}" ] || fail "$png is $got"
done

# ---- the validators, on the installed files (hints and pedantic notes aside)
desktop="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || { cat "$work/desktop.log"; fail "desktop-file-validate"; }
if grep -Eq ': (error|warning):' "$work/desktop.log"; then cat "$work/desktop.log"; fail "desktop-file-validate"; fi
appstreamcli validate --no-net "$metainfo" >"$work/metainfo.log" 2>&1 || { cat "$work/metainfo.log"; fail "appstreamcli validate"; }
if grep -Eq '^[EW]: ' "$work/metainfo.log"; then cat "$work/metainfo.log"; fail "appstreamcli validate"; fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata names another desktop entry"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon is not installed"
grep -q "^Name=$name$" "$desktop" || fail "the desktop entry's name is not $name"

# ---- the installed program, started as the desktop's menu starts it
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -r -a command <<<"${exec_line//%[fFuUdDnNickvm]/}"
[ -x "$root/usr/bin/${command[0]}" ] || fail "Exec=$exec_line is not the installed program"
! ldd "$root/usr/bin/overhead" | grep -q 'not found' || fail "$(ldd "$root/usr/bin/overhead" | grep 'not found')"
[ "$("$root/usr/bin/overhead" --version)" = "$version_line" ] || fail "the installed program is another version"
home="$work/home"
mkdir -p "$home/.run" "$home/Documents"
chmod 700 "$home/.run"
log="$work/overhead.log"
(
    cd "$home"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.run" QT_QPA_PLATFORM=offscreen \
        PATH="$root/usr/bin:$PATH"
    exec "${command[@]}" >"$log" 2>&1
) &
pid=$!
wait_for_text "$log" "< ConnectionType: " "$pid" || { tail -50 "$log"; fail "the installed program showed no live view"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { tail -50 "$log"; fail "the installed program ended with status $status"; }
grep -qF '<* applicationWillTerminate *>' "$log" || { tail -50 "$log"; fail "the installed program did not end as Quit ends it"; }

# ---- cmake --install with a prefix, into DESTDIR
DESTDIR="$work/destdir" cmake --install "$build" --prefix /opt/overhead >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
(cd "$work/destdir/opt/overhead" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
sed 's|^usr/||' "$work/expected" | sort >"$work/expected-prefix"
diff "$work/expected-prefix" "$work/installed" || fail "cmake --install put other files"
echo "package $(basename "$deb"), $(wc -l <"$work/files") files; installed program started and ended"
