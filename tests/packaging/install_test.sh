#!/usr/bin/env bash
# `cmake --install` of a build directory into a scratch root, then the checks of the tree.
# Usage: install_test.sh BUILD_DIR APP_ID GUI(0|1) ICON_SIZES...
set -euo pipefail
build=$1
shift
root=$(mktemp -d /tmp/kestrix-install-XXXXXX)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
"$(dirname "$0")/check_installed_tree.sh" "$root" "$@"
