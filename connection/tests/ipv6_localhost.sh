#!/usr/bin/env bash
# The socket tests again on a machine whose localhost is ::1 before 127.0.0.1 (Debian's installer
# writes such an /etc/hosts), while the test servers listen on 127.0.0.1 only: a name's every
# address is tried. Needs root and a private mount namespace for /etc/hosts; skipped (77) without.
set -euo pipefail
tests=$1
[ "$(id -u)" -eq 0 ] && command -v unshare > /dev/null || { echo "skipped: needs root and unshare"; exit 77; }
# A private mount namespace cannot be made everywhere (in a chroot / is no mount point).
unshare -m true 2> /dev/null || { echo "skipped: no private mount namespace here"; exit 77; }
hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
printf '::1\tlocalhost ip6-localhost ip6-loopback\n127.0.0.1\tlocalhost\n' > "$hosts"
unshare -m sh -c 'mount --bind "$1" /etc/hosts 2> /dev/null || exit 77; exec "$2" --gtest_filter="RQSocket.*"' sh "$hosts" "$tests" ||
  { rc=$?; [ "$rc" -eq 77 ] && echo "skipped: /etc/hosts cannot be mounted over"; exit "$rc"; }
