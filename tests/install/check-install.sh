#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installation a user gets: the Debian package (made by make-package.sh)
# has the dependencies the package system finds, holds just the program, its
# desktop entry, icons, metadata, copyright, changelog and manual page, which
# pass their checkers; installed by dpkg into a scratch root, the program
# starts offscreen from the desktop entry's command, shows the live view,
# keeps running through an upgrade of the package, and ends cleanly; neither
# the upgrade nor the package's removal touches the user's files.
# `cmake --install` with a prefix and DESTDIR puts the same files there.
#
#   check-install.sh <build-dir> <package-dir> [time-scale]
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
package_dir=$2
scale=${OVERHEAD_TEST_TIME_SCALE:-${3:-1}}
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
debs=("$package_dir"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no package in $package_dir"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "overhead_${version}-${build_number}_${arch}.deb" ] || fail "package named $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = overhead ] || fail "Package: $(field Package)"
[ "$(field Version)" = "${version}-${build_number}" ] || fail "Version: $(field Version), --version: $version_line"
depends=$(field Depends)
# Found by dpkg-shlibdeps in the program, and the libraries it opens at their first call.
for want in 'hicolor-icon-theme' 'libqt6widgets6 ' 'libc6 ' 'libavformat[0-9]+ ' 'libavcodec[0-9]+ ' 'libcurl[0-9]+ ' 'libsecret-1-0 ' 'libnm0' 'libportaudio2' 'libpipewire-0.3-0 ' 'libturbojpeg0 '; do
    grep -Eq "(^|, )${want}" <<<"$depends" || fail "Depends lacks ${want}: $depends"
done
grep -q '(>= ' <<<"$depends" || fail "Depends without versions: $depends"

# ---- installed by dpkg into a root of its own (whose empty database lacks the dependencies)
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
in_root() {
    dpkg --root="$root" --force-depends --force-not-root --log=/dev/null "$@" >"$work/dpkg.log" 2>&1 ||
        { cat "$work/dpkg.log"; fail "dpkg $*"; }
}
in_root --install "$deb"
# Nothing runs at an install, upgrade or removal that could touch the user's files.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort >"$work/control-files"
printf '%s\n' control md5sums >"$work/control-expected"
diff "$work/control-expected" "$work/control-files" || fail "the package has maintainer scripts or other control files"

# ---- what it holds
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort >"$work/files"
id=$(sed -n 's|^usr/share/applications/\(.*\)\.desktop$|\1|p' "$work/files")
[ -n "$id" ] || fail "no desktop entry in the package"
{
    echo usr/bin/overhead
    echo "usr/share/applications/$id.desktop"
    echo "usr/share/metainfo/$id.metainfo.xml"
    echo "usr/share/icons/hicolor/scalable/apps/$id.svg"
    for side in 16 24 32 48 64 128 256 512; do echo "usr/share/icons/hicolor/${side}x${side}/apps/$id.png"; done
    echo usr/share/man/man1/overhead.1.gz
    echo usr/share/doc/overhead/copyright
    echo usr/share/doc/overhead/changelog.Debian.gz
    echo usr/share/lintian/overrides/overhead
} | sort >"$work/expected"
diff "$work/expected" "$work/files" >"$work/files.diff" || { cat "$work/files.diff"; fail "the package holds other files"; }
# Each PNG is the size its folder says (width and height from its IHDR chunk).
for side in 16 24 32 48 64 128 256 512; do
    png="$root/usr/share/icons/hicolor/${side}x${side}/apps/$id.png"
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [ "$got" = "${side}x${side}" ] || fail "$png is $got"
done

# ---- the validators, on the installed files
desktop="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
# Not even a hint (such as two main categories, which list the program twice in a menu).
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || { cat "$work/desktop.log"; fail "desktop-file-validate"; }
[ ! -s "$work/desktop.log" ] || { cat "$work/desktop.log"; fail "desktop-file-validate"; }
# Pedantic notes too, but for the id's capital: it is the desktop entry's
# name, the windows' Wayland app id and the running copy's lock, which stay.
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/metainfo.log" 2>&1 ||
    { cat "$work/metainfo.log"; fail "appstreamcli validate"; }
if grep -E '^[A-Z]: ' "$work/metainfo.log" | grep -Ev "^P: $id:[0-9]+: cid-contains-uppercase-letter $id$" >/dev/null; then
    cat "$work/metainfo.log"; fail "appstreamcli validate --pedantic"
fi
grep -qF '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "the metadata names no licence"
! grep -E '<image[ >]' "$metainfo" | grep -E '\.(example|invalid|test)([/:<]|$)' || fail "the metadata's screenshot is a placeholder"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata names another desktop entry"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon is not installed"
grep -q "^Name=$name$" "$desktop" || fail "the desktop entry's name is not $name"

# ---- licence, copyright, changelog and manual page
doc="$root/usr/share/doc/overhead"
# The tree's licence is the GPL's version 3, word for word.
grep -q 'GNU GENERAL PUBLIC LICENSE' "$source/COPYING" && grep -q 'Version 3, 29 June 2007' "$source/COPYING" ||
    fail "COPYING is not the GPL version 3"
[ ! -f /usr/share/common-licenses/GPL-3 ] || cmp -s /usr/share/common-licenses/GPL-3 "$source/COPYING" ||
    fail "COPYING differs from the GPL version 3"
# The copyright file, machine-readable: every licence its files name has its
# own paragraph, pointing at the system's full text, and every pattern
# matches files of the tree.
copyright="$doc/copyright"
[ "$(head -1 "$copyright")" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
    fail "the copyright file is not in the machine-readable format"
awk -v RS= '/^Files:/ { if (match($0, /\nLicense: [^\n]+/)) print substr($0, RSTART + 10, RLENGTH - 10) }' "$copyright" |
    sort -u >"$work/licences-used"
awk -v RS= '/^License: / && !/^Files:/ { split($0, l, "\n"); print substr(l[1], 10) }' "$copyright" | sort -u >"$work/licences-given"
grep -qx 'GPL-3.0-or-later' "$work/licences-used" || fail "the copyright file does not say GPL-3.0-or-later"
diff "$work/licences-used" "$work/licences-given" || fail "the copyright file's licences and their texts differ"
while read -r licence; do
    text=$(awk -v RS= -v l="License: $licence" 'index($0, l "\n") == 1' "$copyright")
    common=$(grep -o '/usr/share/common-licenses/[A-Za-z0-9.-]*' <<<"$text" | head -1)
    [ -n "$common" ] || fail "the copyright file's $licence names no full text"
    [ ! -d /usr/share/common-licenses ] || [ -f "$common" ] || fail "$common (for $licence) is not on this system"
done <"$work/licences-given"
sed -n 's/^Files: //p' "$copyright" | tr ' ' '\n' | grep -v '^$' | while read -r pattern; do
    [ "$pattern" = '*' ] || compgen -G "$source/$pattern" >/dev/null || fail "copyright: no file matches $pattern"
done
# The changelog, made from NEWS: one entry per release, the newest of this package's version.
changelog="$doc/changelog.Debian.gz"
gzip -t "$changelog" || fail "the changelog is no gzip file"
zcat "$changelog" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = overhead ] || fail "the changelog is of another package"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] ||
    fail "the changelog's newest entry is $(dpkg-parsechangelog -l "$work/changelog" -S Version), the package $(field Version)"
sed -n 's/^Overhead \([0-9][^ ]*\) ([0-9-]*)$/\1/p' "$source/NEWS" >"$work/news-versions"
[ "$(head -1 "$work/news-versions")" = "$version" ] || fail "NEWS does not begin with $version"
dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all | sed -n "s/^Version: //p" | sed 's/-[^-]*$//' >"$work/changelog-versions"
diff "$work/news-versions" "$work/changelog-versions" || fail "the changelog's releases are not those of NEWS"
grep -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2 >"$work/metainfo-versions"
diff "$work/news-versions" "$work/metainfo-versions" || fail "the metadata's releases are not those of NEWS"
# The manual page, as `man overhead` shows it: without a warning, with every
# option --help prints, every file the README lists and the exit statuses
# the program ends with.
manual="$root/usr/share/man/man1/overhead.1.gz"
gzip -t "$manual" || fail "the manual page is no gzip file"
if command -v man >/dev/null; then
    LC_ALL=C MANWIDTH=200 man --warnings -E ascii -M "$root/usr/share/man" 1 overhead >"$work/manual.txt" 2>"$work/manual.log" ||
        { cat "$work/manual.log"; fail "man overhead"; }
    [ ! -s "$work/manual.log" ] || { cat "$work/manual.log"; fail "man overhead warns"; }
else
    zcat "$manual" | sed 's/\\-/-/g' >"$work/manual.txt"
fi
grep -q '^NAME' "$work/manual.txt" && grep -q "overhead - " "$work/manual.txt" || fail "the manual page has no name line"
"$root/usr/bin/overhead" --help >"$work/help.txt"
options=$(grep -Eo '^ +-[^ ]+(, -[^ ]+)*' "$work/help.txt" | sed 's/^ *//')
[ -n "$options" ] || fail "--help printed no options: $(cat "$work/help.txt")"
while read -r option; do
    grep -qF -- "$option" "$work/manual.txt" || fail "the manual page lacks $option"
done <<<"$options"
readme_files=$(awk -F'|' '/^## Where its files live/ { on = 1; next } /^## / { on = 0 }
    on && /^\|/ && $3 ~ /`/ { split($3, c, "`"); print c[2] }' "$source/README.md")
[ -n "$readme_files" ] || fail "the README lists no files"
while read -r file; do
    grep -qF -- "$file" "$work/manual.txt" || fail "the manual page lacks $file, which the README lists"
done <<<"$readme_files"
sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$work/manual.txt" >"$work/manual-exit"
status=0; "$root/usr/bin/overhead" --no-such-option 2>/dev/null || status=$?
for code in 0 "$status"; do
    grep -Eq "^ +$code( |\$)" "$work/manual-exit" || fail "the manual page's exit statuses lack $code"
done

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -r -a command <<<"${exec_line//%[fFuUdDnNickvm]/}"
[ -x "$root/usr/bin/${command[0]}" ] || fail "Exec=$exec_line is not the installed program"
! ldd "$root/usr/bin/overhead" | grep -q 'not found' || fail "$(ldd "$root/usr/bin/overhead" | grep 'not found')"
[ "$("$root/usr/bin/overhead" --version)" = "$version_line" ] || fail "the installed program is another version"
home="$work/home"
mkdir -p "$home/.run" "$home/Documents"
chmod 700 "$home/.run"
# A recording of the user's own, in the output folder.
head -c 100000 /dev/urandom >"$home/Documents/Movie_0001.mp4"
# Run in a subshell of its own, which becomes the program: start_installed <log> & (its pid the program's).
start_installed() {
    cd "$home"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.run" QT_QPA_PLATFORM=offscreen \
        PATH="$root/usr/bin:$PATH"
    exec "${command[@]}" >"$1" 2>&1
}
# The user's settings, user defaults, recordings and output folder (the log files aside, which grow).
user_files() {
    local folders=() folder
    for folder in .local/share/Overhead .config Documents; do [ ! -e "$home/$folder" ] || folders+=("$folder"); done
    (cd "$home" && find "${folders[@]}" -path '*/Log' -prune -o -type f -print | sort | xargs -d '\n' sha256sum)
}
log="$work/overhead.log"
start_installed "$log" &
pid=$!
wait_for_text "$log" "< ConnectionType: " "$pid" || { tail -50 "$log"; fail "the installed program showed no live view"; }
[ -f "$home/.local/share/Overhead/Settings.plist" ] || fail "the installed program made no settings file"
user_files >"$work/user-files-before"

# ---- a newer package installed over it while it runs
newer_version="$(field Version)+1"
dpkg --compare-versions "$newer_version" gt "$(field Version)" || fail "$newer_version is not newer"
dpkg-deb --raw-extract "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $newer_version/" "$work/newer/DEBIAN/control"
dpkg-deb --root-owner-group -Zgzip -z1 --build "$work/newer" "$work/newer.deb" >/dev/null
in_root --install "$work/newer.deb"
[ "$(dpkg-query --root="$root" -W -f='${Version}' overhead)" = "$newer_version" ] || fail "the upgrade did not take"
kill -0 "$pid" 2>/dev/null || { tail -50 "$log"; fail "the running copy ended at the upgrade"; }
user_files >"$work/user-files-upgraded"
diff "$work/user-files-before" "$work/user-files-upgraded" || fail "the upgrade changed the user's files"
# A start of the new program hands over to the running copy, which answers.
status=0
(start_installed "$work/second.log") || status=$?
[ "$status" -eq 0 ] || { cat "$work/second.log"; fail "the start after the upgrade ended with status $status"; }
grep -qF "is running already: its windows came to the front." "$work/second.log" ||
    { cat "$work/second.log"; fail "the start after the upgrade did not hand over to the running copy"; }
wait_for_text "$log" "<* another start: the windows come to the front *>" "$pid" ||
    { tail -50 "$log"; fail "the running copy was not told of the start after the upgrade"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { tail -50 "$log"; fail "the installed program ended with status $status"; }
grep -qF '<* applicationWillTerminate *>' "$log" || { tail -50 "$log"; fail "the installed program did not end as Quit ends it"; }

# ---- the package removed, with its configuration: the user's files stay
user_files >"$work/user-files-quit"
grep -q 'Documents/Movie_0001.mp4$' "$work/user-files-quit" || fail "the user's recording is gone"
in_root --purge overhead
left=$(cd "$root" && find . -path ./var -prune -o ! -type d -print)
[ -z "$left" ] || fail "the removal left $left"
user_files >"$work/user-files-removed"
diff "$work/user-files-quit" "$work/user-files-removed" || fail "the removal changed the user's files"

# ---- cmake --install with a prefix, into DESTDIR
DESTDIR="$work/destdir" cmake --install "$build" --prefix /opt/overhead >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
(cd "$work/destdir/opt/overhead" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
sed 's|^usr/||' "$work/expected" | sort >"$work/expected-prefix"
diff "$work/expected-prefix" "$work/installed" || fail "cmake --install put other files"
echo "package $(basename "$deb"), $(wc -l <"$work/files") files; installed, started, upgraded under the running copy and removed"
