#!/usr/bin/env bash
# A scratch system for the pendant's update helper, and signed packages for it.
#   update_fixture.sh root R
#     R gets a package database, the pendant's folders, two signing keys
#     (R/keys/trusted, whose public part the "installed pendant" trusts, and
#     R/keys/other) and R/install-update: the helper itself, pointed at R.
#   update_fixture.sh package R OUT NAME VERSION ARCH [trusted|other|none]
#     Builds OUT, a package NAME that installs /opt/qx90-test/version holding
#     VERSION, and signs it (OUT.sig) with that key (default trusted).
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
step=$1
R=$2
case $step in
root)
  mkdir -p "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/info" "$R/var/lib/qx90-pendant/wd" \
    "$R/usr/share/qx90-pendant/update-keys" "$R/etc/qx90-pendant/update-keys" "$R/bin"
  touch "$R/var/lib/dpkg/status"
  for key in trusted other; do
    bash "$SRC/scripts/sign-package" key "$R/keys/$key"
  done
  cp "$R/keys/trusted/signing/qx90-pendant.gpg" "$R/usr/share/qx90-pendant/update-keys/"
  # Only where the helper works differs: the scratch root, and R/bin first on
  # its PATH for the stand-ins a test puts there.
  sed -e "s|^root=\$|root='$R'|" -e "s|^PATH=|PATH='$R/bin':|" "$SRC/packaging/install-update" >"$R/install-update"
  [ "$(diff "$SRC/packaging/install-update" "$R/install-update" | grep -c '^>')" = 2 ] ||
    { echo "update_fixture: the helper's root or PATH line moved" >&2; exit 1; }
  chmod 755 "$R/install-update"
  ;;
package)
  out=$3 name=$4 version=$5 arch=$6 signer=${7:-trusted}
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/DEBIAN" "$tree/opt/qx90-test"
  echo "$version" >"$tree/opt/qx90-test/version"
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: Test <test@example.org>\nDescription: test package\n' \
    "$name" "$version" "$arch" >"$tree/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$tree" "$out" >/dev/null
  rm -f "$out.sig"
  [ "$signer" = none ] || bash "$SRC/scripts/sign-package" sign "$R/keys/$signer" "$out"
  ;;
*)
  echo "update_fixture: unknown step $step" >&2
  exit 2
  ;;
esac
