#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package as `make package` does, once for the package's
# checks (check-install.sh, check-lintian.sh), into <out-dir>.
#
#   make-package.sh <build-dir> <out-dir>
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; echo "FAIL: cpack did not make the package" >&2; exit 1; }
# Only the package stays: the staged files are the size of the package again.
rm -rf "$out/_CPack_Packages"
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${#debs[@]} packages" >&2; exit 1; }
echo "made $(basename "${debs[0]}"), $(du -h "${debs[0]}" | cut -f1)"
