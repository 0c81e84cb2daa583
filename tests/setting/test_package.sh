#!/usr/bin/env bash
# The Debian packages of a build: their fields and files, an install into a
# scratch root with dpkg, the operator's files through upgrade and removal, and
# the installed pendant starting against the installed virtual controller.
#   test_package.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
T=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
arch=$(dpkg --print-architecture)
(cd "$BUILD" && cpack -G DEB --config CPackConfig.cmake -B "$T/packages" >"$T/cpack.log") || { cat "$T/cpack.log"; fail "cpack"; }
pendant=$T/packages/qx90-pendant_${version}_${arch}.deb
sim=$T/packages/qx90-sim_${version}_${arch}.deb
[ -f "$pendant" ] && [ -f "$sim" ] || fail "packages missing: $(ls "$T/packages")"
bash "$SRC/scripts/sign-package" sign "$BUILD" "$pendant"

echo "== fields"
for deb in "$pendant" "$sim"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb architecture"
done
dpkg-deb -f "$pendant" Depends | grep -q 'libqt5widgets5' || fail "pendant Depends lacks Qt"
dpkg-deb -f "$pendant" Depends | grep -q 'libssh' || fail "pendant Depends lacks libssh"
for dep in fonts-noto-core libgl1-mesa-dri iputils-ping; do
  dpkg-deb -f "$pendant" Depends | grep -q "\b$dep\b" || fail "pendant Depends lacks $dep"
done
dpkg-deb -f "$sim" Depends | grep -q 'python3-pyftpdlib' || fail "sim Depends lacks the FTP server"

echo "== files"
pendant_files=$(dpkg-deb -c "$pendant" | awk '{print $6}')
for f in ./usr/lib/qx90-pendant/bin/pendant ./var/lib/qx90-pendant/_uiFiles/TP_9.ui \
         ./var/lib/qx90-pendant/image/Etc/Blackloading.gif ./var/lib/qx90-pendant/Font/esamanru-Bold.ttf \
         ./var/lib/qx90-pendant/wd/opt_qx90_tools/read_position.py \
         ./var/lib/qx90-pendant/wd/opt_qx90_lib/libqx90shm.so ./var/lib/qx90-pendant/wd/org \
         ./lib/systemd/system/qx90-pendant.service ./etc/sudoers.d/qx90-pendant \
         ./usr/lib/qx90-pendant/install-update ./usr/share/qx90-pendant/update-keys/qx90-pendant.gpg \
         ./etc/qx90-pendant/update.conf ./etc/qx90-pendant/update-keys/ \
         ./usr/lib/qx90-pendant/kms-config ./lib/udev/rules.d/60-qx90-pendant.rules \
         ./usr/lib/modules-load.d/qx90-pendant.conf \
         ./etc/qx90-pendant/pendant.conf ./etc/qx90-pendant/kms.json \
         ./usr/share/doc/qx90-pendant/copyright; do
  grep -qx -- "$f" <<<"$pendant_files" || fail "pendant package lacks $f"
done
for f in memo.txt asInfo.txt pendant.conf known_hosts Infolog history.txt historyNum.txt; do
  ! grep -q -- "/wd/$f\$" <<<"$pendant_files" || fail "pendant package ships the operator's $f"
done
# The integrator's settings survive upgrades as conffiles, and hold no one's password.
dpkg-deb -e "$pendant" "$T/control"
for f in /etc/qx90-pendant/pendant.conf /etc/qx90-pendant/kms.json /etc/sudoers.d/qx90-pendant \
         /etc/qx90-pendant/update.conf; do
  grep -qx -- "$f" "$T/control/conffiles" || fail "$f is not a conffile"
done
grep -q '^-rw------- .* ./etc/qx90-pendant/pendant.conf$' <<<"$(dpkg-deb -c "$pendant")" ||
  fail "pendant.conf is not owner-only"
dpkg-deb -c "$sim" | awk '{print $6}' | grep -qx './usr/bin/qx90-sim' || fail "sim package lacks qx90-sim"
# The account may run the update helper and the reboot as root, nothing else:
# no dpkg of its own choosing, no wildcard.
grep -q '^-rwxr-xr-x root/root .* ./usr/lib/qx90-pendant/install-update$' <<<"$(dpkg-deb -c "$pendant")" ||
  fail "the update helper is not root's"
dpkg-deb --fsys-tarfile "$pendant" | tar -xOf - ./etc/sudoers.d/qx90-pendant >"$T/sudoers"
rule=$(grep -v '^#' "$T/sudoers" | grep .)
[ "$rule" = 'qx90 ALL=(root) NOPASSWD: /usr/lib/qx90-pendant/install-update, /sbin/reboot, /usr/sbin/reboot' ] ||
  fail "sudoers rule: $rule"
if command -v visudo >/dev/null; then visudo -cqf "$T/sudoers" || fail "sudoers does not parse"; fi

echo "== the setting page's update installs the pendant package"
QX90_PENDANT_DEB=$pendant QX90_PENDANT_KEYRING=$BUILD/signing/qx90-pendant.gpg QT_QPA_PLATFORM=offscreen \
  "$BUILD/tests/setting/test_setting" --gtest_filter='SelfUpdateTest.TheBuiltPendantPackage*' >"$T/update.log" 2>&1 \
  || { cat "$T/update.log"; fail "setting page update"; }
grep -q '\[  PASSED  \] 1 test' "$T/update.log" || { cat "$T/update.log"; fail "setting page update did not run"; }

echo "== install, upgrade, removal"
R=$T/root
mkdir -p "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/info"
touch "$R/var/lib/dpkg/status"
# What an ordinary user's install into a scratch root needs: dpkg's helpers
# (ldconfig, start-stop-daemon) from the sbin folders, which that user's PATH
# lacks on Debian; and no flush of each unpacked file, which dpkg does by
# opening it for writing again and a read-only one (the sudoers file) refuses.
dpkg_root() {
  PATH=$PATH:/usr/sbin:/sbin dpkg --root="$R" --admindir="$R/var/lib/dpkg" --force-not-root --force-script-chrootless \
    --force-unsafe-io --force-depends --log=/dev/null "$@" >"$T/dpkg.log" 2>&1 || { cat "$T/dpkg.log"; fail "dpkg $*"; }
}
dpkg_root -i "$pendant" "$sim"
WD=$R/var/lib/qx90-pendant/wd
[ -f "$WD/../_uiFiles/TP_9.ui" ] || fail "forms not beside the working directory"
[ -f "$WD/../Font/esamanru-Bold.ttf" ] || fail "fonts not beside the working directory"
[ -f "$WD/opt_qx90_tools/read_position.py" ] || fail "controller set not in the working directory"
printf 'keep me\n' > "$WD/memo.txt"
printf 'ACME\n' > "$WD/asInfo.txt"
dpkg_root -i "$pendant"            # the same version again: an upgrade in place
[ "$(cat "$WD/memo.txt")" = "keep me" ] || fail "memo changed by the upgrade"
dpkg_root -r qx90-pendant
[ "$(cat "$WD/memo.txt")" = "keep me" ] && [ -f "$WD/asInfo.txt" ] || fail "operator files removed with the package"
[ ! -e "$R/usr/lib/qx90-pendant/bin/pendant" ] || fail "program left after removal"
dpkg_root -i "$pendant"
# The installed helper, pointed at the scratch root, takes this build's signed
# package with the keys the package ships, and nothing unsigned.
sed "s|^root=\$|root='$R'|" "$R/usr/lib/qx90-pendant/install-update" >"$T/install-update"
cp "$pendant" "$T/unsigned.deb"
! bash "$T/install-update" "$T/unsigned.deb" >"$T/helper.log" 2>&1 || fail "an unsigned package installed"
bash "$T/install-update" "$pendant" >"$T/helper.log" 2>&1 || { cat "$T/helper.log"; fail "signed package refused"; }

echo "== installed pendant against the virtual controller"
read -r CMD SSH FTP < <(python3 - <<'PY'
import socket
def free(n):
    while True:
        s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
        try:
            t = socket.socket(); t.bind(("127.0.0.1", p + 1)); t.close()  # control port
            return p
        except OSError:
            pass
print(free(0), free(0), free(0))
PY
)
rm -f "$WD/memo.txt" "$WD/asInfo.txt"
"$R/usr/bin/qx90-sim" --help >/dev/null || fail "installed qx90-sim does not run"
SIM=$(QX90_CMD_PORT=$CMD QX90_SSH_PORT=$SSH QX90_FTP_PORT=$FTP bash "$SRC/scripts/demo-env" "$BUILD" "$T/run" | tail -n 1)
PIDS+=("$SIM")
# The demo's settings and host key, from the working directory it prepared.
demo_wd=$T/run/pendant/wd
[ -f "$demo_wd/pendant.conf" ] || demo_wd=$BUILD/stage/wd
cp "$demo_wd/pendant.conf" "$demo_wd/known_hosts" "$WD/"
(cd "$WD" && exec env QT_QPA_PLATFORM=offscreen "$R/usr/lib/qx90-pendant/bin/pendant" >"$T/pendant.out" 2>&1) &
PIDS+=("$!")
# The status reader's first record switches the servo lamp: the main window runs.
for _ in $(seq 1 600); do
  grep -q 'Servo_O' "$WD/Infolog" 2>/dev/null && break
  kill -0 "${PIDS[1]}" 2>/dev/null || { cat "$T/pendant.out"; fail "installed pendant ended"; }
  sleep 0.5
done
grep -q 'Servo_O' "$WD/Infolog" || { tail -20 "$WD/Infolog"; fail "installed pendant did not reach the controller"; }
[ "$(cat "$T/run/controller/opt/qx90/tools/TP_version")" = "$version" ] || fail "controller set not installed from the package"
[ -f "$WD/memo.txt" ] && [ -f "$WD/asInfo.txt" ] || fail "working files not made"
echo "package test passed"
