#!/usr/bin/env bash
# Builds the Debian package from a build directory, unpacks it into a scratch root, checks its
# control data, maintainer scripts and files, runs kestrix-flash from it, and runs lintian on it.
# Lintian errors fail the test; its other findings are printed.
# Usage: deb_package_test.sh BUILD_DIR VERSION APP_ID GUI(0|1) ICON_SIZES...
set -uo pipefail

build=$1 version=$2 app_id=$3 gui=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/kestrix-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { checks=$((checks + 1)); }

# Packaged apart from the build directory, so that two runs do not share CPack's scratch files.
if ! (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAIL: cpack did not make the package"
    exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
check
[ "$(field Package)" = kestrix-update ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
wanted=(libc6 libstdc++6 libhidapi-hidraw0 libudev1)
[ "$gui" = 1 ] && wanted+=(libqt6widgets6 qt6-qpa-plugins)
for package in "${wanted[@]}"; do
    check
    names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
    grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

# The maintainer scripts reload udev only where it runs; in a chroot or container without it
# they must still succeed.
dpkg-deb --control "$deb" "$work/control"
for script in postinst postrm; do
    check
    file=$work/control/$script
    if [ ! -x "$file" ]; then
        fail "no executable $script"
        continue
    fi
    grep -q '\[ -S /run/udev/control \]' "$file" || fail "$script does not check that udev runs"
    grep -q 'udevadm control --reload-rules' "$file" || fail "$script does not reload the rules"
    sh -n "$file" || fail "$script is not valid sh"
done
check
grep -q 'udevadm trigger' "$work/control/postinst" || fail "postinst does not apply the rule to a plugged-in gamepad"
# Events are replayed for the gamepad's hidraw nodes alone, never for every device of the system;
# and removing the package takes the access away from a gamepad that is plugged in.
for script in postinst postrm; do
    check
    file=$work/control/$script
    grep -q '= 6e3b1a5c \]' "$file" || fail "$script does not pick the gamepads 6e3b:1a5c"
    grep 'udevadm trigger' "$file" | grep -v -- '--subsystem-match=hidraw --parent-match="$usb"' &&
        fail "$script replays events beyond the gamepad's hidraw nodes"
    grep -q 'udevadm trigger' "$file" || fail "$script replays no event for a plugged-in gamepad"
done
check
grep -q 'setfacl -b "$node"' "$work/control/postrm" || fail "postrm leaves the ACL on a plugged-in gamepad"
if [ ! -S /run/udev/control ]; then
    for run in "postinst configure" "postrm remove" "postrm purge"; do
        check
        # shellcheck disable=SC2086
        sh "$work/control/"$run || fail "'$run' failed without udev running"
    done
fi

dpkg -x "$deb" "$work/root"
check
out=$("$work/root/usr/bin/kestrix-flash" --version 2>&1)
[ "$out" = "kestrix-flash ${version%.*}" ] || fail "kestrix-flash --version from the package said '$out'"
check
"$work/root/usr/bin/kestrix-gamepad-emu" --help >/dev/null 2>&1 ||
    fail "kestrix-gamepad-emu --help from the package failed"
check
unstripped=$(file "$work"/root/usr/bin/* | grep -v ', stripped' || true)
[ -z "$unstripped" ] || fail "not stripped: $unstripped"

"$here/check_installed_tree.sh" "$work/root" "$app_id" "$gui" "$@" || failures=$((failures + 1))

check
if command -v lintian >/dev/null; then
    lintian -I --pedantic "$deb" >"$work/lintian.log" 2>&1
    grep -v "running with root privileges" "$work/lintian.log" || true
    errors=$(grep -c '^E:' "$work/lintian.log")
    warnings=$(grep -c '^W:' "$work/lintian.log")
    echo "lintian: $errors errors, $warnings warnings"
    [ "$errors" = 0 ] || fail "lintian found $errors errors"
else
    fail "lintian is not installed (scripts/setup.sh installs it)"
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
