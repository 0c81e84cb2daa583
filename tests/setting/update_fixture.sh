#!/usr/bin/env bash
# A scratch system for the pendant's update helper, and signed packages for it.
#   update_fixture.sh root R
#     R gets a package database, the pendant's folders, two signing keys
#     (R/keys/trusted, whose public part the "installed pendant" trusts, and
#     R/keys/other) and R/install-update: the helper itself, pointed at R
#     (scripts/update-root).
#   update_fixture.sh package R OUT NAME VERSION ARCH [trusted|other|none]
#     Builds OUT, a package NAME that installs /opt/qx90-test/version holding
#     VERSION, and signs it (OUT.sig) with that key (default trusted).
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
step=$1
R=$2
case $step in
root)
  for key in trusted other; do
    bash "$SRC/scripts/sign-package" key "$R/keys/$key"
  done
  bash "$SRC/scripts/update-root" "$R" "$R/keys/trusted/signing/qx90-pendant.gpg"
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
