#!/usr/bin/env bash
# The install tree: `cmake --install` of the build into a temporary DESTDIR holds the two programs
# (and nothing else) in bin, the .xls reader in libexec, the two menu entries (valid by
# desktop-file-validate) and the icons at every size of the hicolor theme (read back by Python's
# own PNG header reading), and nothing of the test server.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$dest" cmake --install "$build" --prefix /usr > "$dest.log" 2>&1 || { cat "$dest.log"; rm -f "$dest.log"; exit 1; }
rm -f "$dest.log"
root="$dest/usr"

bin=$(cd "$root/bin" && ls | sort | tr '\n' ' ')
[ "$bin" = "Admin Kelvane " ] || fail "bin holds: $bin"
for p in bin/Admin bin/Kelvane libexec/quor/quor-xlsread; do
  [ -x "$root/$p" ] || fail "$p is not an installed program"
done
for entry in quor-admin quor-kelvane; do
  f="$root/share/applications/$entry.desktop"
  if [ -f "$f" ]; then
    desktop-file-validate "$f" || fail "$entry.desktop does not validate"
  else
    fail "$entry.desktop is missing"
  fi
done
grep -qx 'Exec=Admin' "$root/share/applications/quor-admin.desktop" || fail "quor-admin.desktop does not start Admin"
grep -qx 'Exec=Kelvane' "$root/share/applications/quor-kelvane.desktop" || fail "quor-kelvane.desktop does not start Kelvane"
python3 - "$root/share/icons/hicolor" <<'PY' || fail "icons"
import struct, sys, os
root = sys.argv[1]
bad = []
for size in (16, 22, 24, 32, 48, 64, 128, 256):
    for name in ("quor-admin", "quor-kelvane"):
        path = os.path.join(root, f"{size}x{size}", "apps", name + ".png")
        try:
            data = open(path, "rb").read()
        except OSError:
            bad.append(path + ": missing")
            continue
        if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
            bad.append(path + ": not a PNG")
            continue
        w, h = struct.unpack(">II", data[16:24])
        if (w, h) != (size, size):
            bad.append(f"{path}: {w}x{h}")
for b in bad:
    print(b)
sys.exit(1 if bad else 0)
PY
found=$(find "$dest" -name '*testserver*' | head -1)
[ -z "$found" ] || fail "the test server is installed: $found"

if [ "$failures" -eq 0 ]; then
  echo "install tree: 1 passed, 0 failed"
else
  echo "install tree: 0 passed, 1 failed"
  exit 1
fi
