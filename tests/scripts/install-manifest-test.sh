#!/usr/bin/env bash
# The build's install into a staging folder, then the uninstall the README gives:
# every path of the install manifest removed, then the folders left empty. Nothing
# of the install is left behind, the link on the path included.
# Usage: install-manifest-test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/install-manifest-test.XXXXXX")
# The install of the component names its manifest after it: a manifest of the build
# folder's own install (install_manifest.txt) is left as it is.
manifest=$build/install_manifest_Unspecified.txt
trap 'rm -rf "$work" "$manifest"' EXIT
dest=$work/dest
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR=$dest cmake --install "$build" --prefix /usr --component Unspecified >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
[ -L "$dest/usr/bin/Zentag" ] || fail "the install made no usr/bin/Zentag link"
grep -qx "/usr/bin/Zentag" "$manifest" || fail "the manifest lacks /usr/bin/Zentag: $(cat "$manifest")"

# The manifest names the installed paths as the system sees them, without DESTDIR.
sed "s|^|$dest|" "$manifest" | xargs -d '\n' rm -f --
find "$dest" -depth -type d -empty -delete
left=$(cd "$work" && find dest 2>/dev/null)
[ -z "$left" ] || fail "left behind after the uninstall: $left"
exit "$failures"
