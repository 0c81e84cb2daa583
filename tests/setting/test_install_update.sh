#!/usr/bin/env bash
# The pendant's update helper on a scratch root with the real gpgv and dpkg:
# what it refuses to take, a file swapped after its check, the site's keys and
# setting, and where the package to roll back to comes from.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
arch=$(dpkg --print-architecture)

R=
fresh() { R=$T/root$1; bash "$HERE/update_fixture.sh" root "$R"; }
pkg() { bash "$HERE/update_fixture.sh" package "$R" "$T/$1" qx90-pendant "$2" "$arch" "${3:-trusted}"; echo "$T/$1"; }
installed() { cat "$R/opt/qx90-test/version" 2>/dev/null || echo none; }
# helper EXPECTED_STATUS ARGS...: runs the helper; its error output is in $T/err.
helper() {
  local want=$1 status=0
  shift
  "$R/install-update" "$@" >"$T/out" 2>"$T/err" || status=$?
  [ "$status" = "$want" ] || { cat "$T/out" "$T/err"; fail "install-update $* ended $status, not $want"; }
}
boots() { for _ in $(seq 1 "$1"); do helper 0 --boot; done; }

echo "== what the helper refuses"
fresh 1
good=$(pkg good.deb 1.0)
ln -s "$good" "$T/link.deb"
cp "$good.sig" "$T/link.deb.sig"
mkdir "$T/folder.deb"
cp "$good" "$T/siglink.deb"
ln -s "$good.sig" "$T/siglink.deb.sig"
mkfifo "$T/fifo.deb"
cp "$good.sig" "$T/fifo.deb.sig"
while IFS='|' read -r what why args; do
  eval "set -- $args"
  helper 1 "$@"
  grep -q "^$why" "$T/err" || { cat "$T/err"; fail "$what: not refused with '$why'"; }
  [ "$(installed)" = none ] || fail "$what: installed"
done <<EOF
no argument|one package path expected|
two arguments|one package path expected|"$good" "$good"
a relative path|not an absolute path|good.deb
a missing file|not a regular file|"$T/missing.deb"
a folder|not a regular file|"$T/folder.deb"
a symbolic link|not a regular file|"$T/link.deb"
a signature that is a symbolic link|not signed|"$T/siglink.deb"
a named pipe|not a regular file|"$T/fifo.deb"
EOF
SUDO_UID=1000 "$R/install-update" --boot 2>"$T/err" && fail "--boot ran through sudo"
grep -q "not sudo's" "$T/err" || fail "--boot through sudo: $(cat "$T/err")"

echo "== a package swapped on the medium after its check"
# The stand-in checks the signature with the real gpgv, then puts an unsigned
# package where the checked one was.
evil=$(pkg evil.deb 6.6 none)
cat >"$R/bin/gpgv" <<EOF
#!/bin/sh
/usr/bin/gpgv "\$@" || exit
cp "$evil" "$good"
cp "$T/missing.deb" "$good.sig" 2>/dev/null || true
EOF
chmod 755 "$R/bin/gpgv"
helper 0 "$good"
[ "$(installed)" = 1.0 ] || fail "installed $(installed), not the checked package"
rm "$R/bin/gpgv"

echo "== the site's keys and setting"
fresh 2
helper 0 "$(pkg two.deb 2.0)"
site=$(pkg site.deb 3.0 other)
helper 1 "$site"
grep -qx "not signed by a trusted key" "$T/err" || fail "unknown key: $(cat "$T/err")"
cp "$R/keys/other/signing/qx90-pendant.gpg" "$R/etc/qx90-pendant/update-keys/site.gpg"
helper 0 "$site"
[ "$(installed)" = 3.0 ] || fail "site's key not trusted"
printf 'vendor_keys=no\n' >"$R/etc/qx90-pendant/update.conf"
helper 1 "$(pkg vendor.deb 3.1)"
helper 0 "$(pkg replaced.deb 3.1 other)"
older=$(pkg older.deb 2.5 other)
helper 1 "$older"
grep -qx "version 2.5 is older than the installed 3.1" "$T/err" || fail "older: $(cat "$T/err")"
printf 'allow_older=yes\nvendor_keys=no\n' >"$R/etc/qx90-pendant/update.conf"
helper 0 "$older"
[ "$(installed)" = 2.5 ] || fail "older version not installed where the site allows it"
kept=$(cd "$R/var/lib/qx90-pendant/update/kept" && ls)
[ "$kept" = "$(printf 'qx90-pendant_2.5_%s.deb\nqx90-pendant_3.1_%s.deb' "$arch" "$arch")" ] ||
  fail "kept packages: $kept"

echo "== the first update after a fresh install"
# The running version came without the helper: nothing is kept of it.
for cache in none apt; do
  fresh "3$cache"
  first=$(pkg first.deb 1.0)
  dpkg --root="$R" --admindir="$R/var/lib/dpkg" --force-not-root --force-script-chrootless --log=/dev/null \
    -i "$first" >/dev/null
  if [ $cache = apt ]; then
    mkdir -p "$R/var/cache/apt/archives"
    cp "$first" "$R/var/cache/apt/archives/qx90-pendant_1.0_$arch.deb"
  fi
  helper 0 "$(pkg second.deb 2.0)"
  said=$(cat "$T/out")
  boots 4
  if [ $cache = apt ]; then
    grep -q "1.0 is kept to go back to" <<<"$said" || fail "apt's copy not taken: $said"
    [ "$(installed)" = 1.0 ] || fail "not rolled back with apt's copy of 1.0"
    grep -qx 'failed=2.0' "$R/var/lib/qx90-pendant/wd/update-restored" || fail "no note of the rollback"
  else
    grep -q "no package of 1.0 at hand: this update cannot be rolled back" <<<"$said" || fail "not said: $said"
    [ "$(installed)" = 2.0 ] || fail "rolled back to nothing"
    [ ! -e "$R/var/lib/qx90-pendant/update/trial" ] || fail "a trial with nothing to go back to"
  fi
done
echo "install-update test passed"
