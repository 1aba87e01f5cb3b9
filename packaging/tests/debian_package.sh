#!/usr/bin/env bash
# The Debian package, made by CPack from the build the tests made: its name, version and the
# dependencies computed from the shared libraries (dpkg-deb --info), its files (the two programs,
# their menu entries and icons, nothing of the test server), its installation and removal by dpkg in a
# temporary folder, and each program extracted from it (dpkg-deb -x, never installed on this machine)
# started under the offscreen platform: Admin up to
# its log-in dialog against the test servers, Kelvane up to its main window; each ends with exit
# code 0 on SIGTERM.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Waits (at most $2 tenths of a second) until the command in $1 succeeds.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/quor-admin_*.deb)
info=$(dpkg-deb --info "$deb")
grep -qx ' Package: quor-admin' <<< "$info" || fail "package name"
grep -qx " Version: $version" <<< "$info" || fail "version"
depends=$(grep '^ Depends:' <<< "$info")
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libssl3 libxlsxwriter libminizip1 libfreexl1 qt6-qpa-plugins; do
  grep -q "$lib" <<< "$depends" || fail "$lib is not among the dependencies: $depends"
done
listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<< "$listing")
for f in ./usr/bin/Admin ./usr/bin/Kelvane ./usr/libexec/quor/quor-xlsread ./usr/share/applications/quor-admin.desktop \
         ./usr/share/applications/quor-kelvane.desktop ./usr/share/icons/hicolor/48x48/apps/quor-admin.png \
         ./usr/share/icons/hicolor/256x256/apps/quor-kelvane.png ./usr/share/doc/quor-admin/copyright \
         ./usr/share/doc/quor-admin/changelog.gz; do
  grep -qx "$f" <<< "$contents" || fail "$f is not in the package"
done
! grep -q testserver <<< "$contents" || fail "the test server is in the package"
! grep -q "^\./etc" <<< "$contents" || fail "the package ships files under /etc (a settings hive?)"
# The package's files as dpkg-deb extracts them (the programs below start from there).
root="$work/root"
dpkg-deb -x "$deb" "$root"
# The changelog parses as Debian's and its trailer names the package's maintainer.
mkdir -p "$work/doc"
gunzip -c "$root/usr/share/doc/quor-admin/changelog.gz" > "$work/doc/changelog"
maintainer=$(dpkg-deb --field "$deb" Maintainer)
logged=$(dpkg-parsechangelog -l "$work/doc/changelog" -S Maintainer 2>&1) || logged="unparsable: $logged"
[ "$logged" = "$maintainer" ] || fail "the changelog's maintainer is '$logged', the package's '$maintainer'"
# Debian's package checker finds no error; its warnings and notes are printed for the reader. The
# spelling check of the binaries is left out: it reads every string of the programs (half of
# lintian's time on these sanitizer builds) for a tag of the info level only, which lintian neither
# shows here (no --display-info) nor counts as an error.
if command -v lintian > /dev/null; then
  lint=$(lintian --tag-display-limit 0 --dont-check-part binaries/spelling "$deb" 2>&1) || true
  echo "lintian:"
  sed 's/^/  /' <<< "${lint:-(nothing to report)}"
  ! grep -q '^E: ' <<< "$lint" || fail "lintian reports errors"
else
  fail "lintian is not installed (scripts/install-deps installs it)"
fi

# Installed and removed again by dpkg in a folder of its own with an empty package database (the
# dependencies are not there, so they are not asked for): every file of the package is put in place
# and the removal leaves nothing, not even a folder.
inst="$work/inst"
mkdir -p "$inst/root" "$inst/db/updates" "$inst/db/info"
: > "$inst/db/status"
dpkg_here=(dpkg --root="$inst/root" --admindir="$inst/db" --log=/dev/null --force-not-root --force-script-chrootless)
if "${dpkg_here[@]}" --force-depends -i "$deb" > "$work/dpkg.log" 2>&1; then
  installed=$(cd "$inst/root" && find . -type f | sort)
  packaged=$(awk '$1 !~ /^d/ {print $6}' <<< "$listing" | sort)
  [ "$installed" = "$packaged" ] || fail "dpkg installed other files than the package's: $installed"
  "${dpkg_here[@]}" -r quor-admin >> "$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
  left=$(cd "$inst/root" && find . -mindepth 1)
  [ -z "$left" ] || fail "the removal left: $left"
else
  fail "dpkg -i: $(cat "$work/dpkg.log")"
fi

export QT_QPA_PLATFORM=offscreen
export QUOR_USER_HIVE="$work/user.json" QUOR_MACHINE_HIVE="$work/machine.json"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# Admin against the test servers of the build: the connection goes into the run's hive.
"$build/bin/quor-testserver" --fixture --lifetime 300 > "$work/fixture.out" 2>&1 &
pids+=($!)
wait_for 'grep -qx ready "$work/fixture.out"' 600 || { cat "$work/fixture.out"; fail "the test servers did not start"; }
(cd "$work" && exec "$root/usr/bin/Admin") > "$work/admin.out" 2>&1 &
admin=$!
pids+=("$admin")
# Up to the log-in dialog: the central server's connectClient answer is in the start-up file.
wait_for 'grep -qs connectClient "$XDG_DATA_HOME"/Quor/Admin*.log' 1200 || fail "Admin did not reach its log-in"
kill -TERM "$admin"
rc=0
wait "$admin" || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/admin.out"; fail "Admin ended with $rc on SIGTERM"; }

# Kelvane: up to its main window, where it waits in its event loop.
"$root/usr/bin/Kelvane" > "$work/kelvane.out" 2>&1 &
kelvane=$!
pids+=("$kelvane")
idle() { [ "$(awk '{print $3}' /proc/"$kelvane"/stat 2>/dev/null)" = S ] && grep -q poll /proc/"$kelvane"/wchan 2>/dev/null; }
wait_for idle 1200 || fail "Kelvane did not come up"
kill -TERM "$kelvane"
rc=0
wait "$kelvane" || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/kelvane.out"; fail "Kelvane ended with $rc on SIGTERM"; }

if [ "$failures" -eq 0 ]; then
  echo "debian package: 1 passed, 0 failed"
else
  echo "debian package: 0 passed, 1 failed"
  exit 1
fi
