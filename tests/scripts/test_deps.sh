#!/usr/bin/env bash
# The package check the scripts start with, against recording stand-ins for
# dpkg-query, apt-get, sudo and id: nothing missing means no call at all; a
# missing package means one install naming just it, through sudo when not
# root; each script asks for the sets of packages it needs and no more.
#   test_deps.sh SOURCE_DIR
set -uo pipefail
SRC=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mkdir -p "$T/bin"
# dpkg-query -W -f=FMT NAME...: "NAME ARCH ii" for each name in installed.txt
# (NAME:ARCH there for another architecture's); like dpkg-query, it fails
# when a name is not known at all.
cat > "$T/bin/dpkg-query" <<'SH'
#!/bin/bash
shift 2
rc=0
for p in "$@"; do
  if grep -qxF "$p" "$FAKE/installed.txt"; then
    case $p in *:*) echo "${p%%:*} ${p#*:} ii " ;; *) echo "$p amd64 ii " ;; esac
  else
    rc=1
  fi
done
exit $rc
SH
# dpkg: the build machine is amd64; foreign architectures in foreign.txt.
cat > "$T/bin/dpkg" <<'SH'
#!/bin/bash
echo "dpkg $*" >> "$FAKE/calls"
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$FAKE/foreign.txt" ;;
  --add-architecture) echo "$2" >> "$FAKE/foreign.txt" ;;
esac
SH
# apt-get: a simulated install prints the lines of simulate.txt; with
# FAKE_INSTALL_FAILS a real install fails, which stops the calling script.
cat > "$T/bin/apt-get" <<'SH'
#!/bin/bash
echo "apt-get $*" >> "$FAKE/calls"
case " $* " in *" -s "*) cat "$FAKE/simulate.txt" ;; *" install -y "*) [ -z "${FAKE_INSTALL_FAILS:-}" ] || exit 100 ;; esac
exit 0
SH
# The build tools: a script that goes on past a failed install is a fault.
for tool in cmake ctest cpack; do
  printf '#!/bin/bash\necho "%s $*" >> "$FAKE/calls"\nexit 1\n' "$tool" > "$T/bin/$tool"
done
cat > "$T/bin/sudo" <<'SH'
#!/bin/bash
echo "sudo" >> "$FAKE/calls"
exec "$@"
SH
cat > "$T/bin/id" <<'SH'
#!/bin/bash
echo "$FAKE_UID"
SH
chmod +x "$T/bin/"*
# list SETS FILE...: the names of those sets, in the lists' order.
list() { awk -v s=" $1 " '{ sub(/#.*/, "") } NF && index(s, " " $2 " ") { print $1 }' "${@:2}"; }
every="run test package fuzz"
all=$(list "$every" "$SRC/scripts/packages")
armhf=$(list "$every" "$SRC/scripts/packages-armhf")

# check UID INSTALLED_LIST [PATH [ARCH]]: runs the check as the scripts do
# (errexit, pipefail), leaves output in $T/out and calls in $T/calls.
check() {
  printf '%s\n' "$2" > "$T/installed.txt"
  rm -f "$T/calls"
  touch "$T/calls" "$T/foreign.txt" "$T/simulate.txt"
  FAKE=$T FAKE_UID=$1 PATH=${3:-$T/bin:$PATH} bash -c \
    'set -euo pipefail; . "$0/scripts/deps.sh"; ensure_packages "$1" "(testing)" $2' "$SRC" "$every" "${4:-}" > "$T/out" 2>&1
}

check 0 "$all" || fail "all installed: non-zero exit"
[ ! -s "$T/calls" ] || fail "all installed: package tools called: $(cat "$T/calls")"
[ ! -s "$T/out" ] || fail "all installed: said something: $(cat "$T/out")"

for uid in 0 1000; do
  check $uid "$(grep -vx 'cmake' <<<"$all")" || fail "uid $uid: non-zero exit"
  installs=$(grep -c '^apt-get install -y' "$T/calls")
  [ "$installs" = 1 ] || fail "uid $uid: $installs install calls"
  grep -q '^apt-get install -y .* cmake$' "$T/calls" || fail "uid $uid: install does not name just cmake: $(cat "$T/calls")"
  grep -q 'missing Debian packages (testing): cmake' "$T/out" || fail "uid $uid: no line saying what is missing"
  if [ $uid = 0 ]; then
    ! grep -q sudo "$T/calls" || fail "root went through sudo"
  else
    [ "$(grep -c sudo "$T/calls")" = 2 ] || fail "non-root did not go through sudo"
  fi
done

# A native check leaves the other architectures' list alone.
check 0 "$all" || fail "native with armhf missing: non-zero exit"
[ ! -s "$T/calls" ] || fail "native check called package tools: $(cat "$T/calls")"

# armhf asked for on a machine without it: the architecture is added before
# the index is read, and only the missing armhf package is installed.
check 0 "$all
$(grep -vxF 'qtbase5-dev:armhf' <<<"$armhf")" "" armhf || fail "armhf: non-zero exit: $(cat "$T/out")"
grep -q '^dpkg --add-architecture armhf$' "$T/calls" || fail "armhf: architecture not added: $(cat "$T/calls")"
[ "$(grep -n 'add-architecture' "$T/calls" | cut -d: -f1)" -lt "$(grep -n 'apt-get update' "$T/calls" | cut -d: -f1)" ] ||
  fail "armhf: index read before the architecture was added"
grep -q '^apt-get install -y .* qtbase5-dev:armhf$' "$T/calls" || fail "armhf: install not of qtbase5-dev:armhf: $(cat "$T/calls")"
check 0 "$all
$armhf" "" armhf || fail "armhf all installed: non-zero exit"
[ ! -s "$T/calls" ] || fail "armhf all installed: package tools called: $(cat "$T/calls")"

# An install that would remove a package (another developer's) is refused.
printf 'Inst cmake\nRemv libfoo-dev [1.0]\n' > "$T/simulate.txt"
check 0 "$(grep -vx 'cmake' <<<"$all")" && fail "removal: exit 0"
: > "$T/simulate.txt"
! grep -q '^apt-get install -y' "$T/calls" || fail "removal: installed all the same"
grep -q 'libfoo-dev' "$T/out" || fail "removal: the package it would remove is not named: $(cat "$T/out")"

# Not root and no sudo: a clear error, nothing installed.
mkdir -p "$T/nosudo"
for tool in dpkg-query dpkg apt-get id; do ln -s "$T/bin/$tool" "$T/nosudo/$tool"; done
for tool in bash sed grep awk dirname; do ln -s "$(command -v $tool)" "$T/nosudo/$tool"; done
check 1000 "$(grep -vx cmake <<<"$all")" "$T/nosudo" && fail "no sudo: exit 0"
[ ! -s "$T/calls" ] || fail "no sudo: package tools called"
grep -qxF '  apt-get update && apt-get install --no-install-recommends cmake' "$T/out" ||
  fail "no sudo: not the exact command for root: $(cat "$T/out")"
check 1000 "$all
$(grep -vxF 'qemu-user-static' <<<"$armhf")" "$T/nosudo" armhf
grep -qxF '  dpkg --add-architecture armhf && apt-get update && apt-get install --no-install-recommends qemu-user-static' "$T/out" ||
  fail "no sudo, armhf: not the exact command for root: $(cat "$T/out")"

# Each script asks for its sets: SCRIPT [ARGS] | SETS | some it asks for | some it must not.
# Nothing is installed and the install fails, which ends the script there.
while IFS='|' read -r cmd sets has lacks; do
  read -ra cmd <<<"$cmd"
  printf '' > "$T/installed.txt"
  rm -f "$T/calls"
  touch "$T/calls" "$T/foreign.txt" "$T/simulate.txt"
  FAKE=$T FAKE_UID=0 FAKE_INSTALL_FAILS=1 PATH=$T/bin:$PATH bash "$SRC/scripts/${cmd[0]}" "${cmd[@]:1}" >"$T/out" 2>&1 &&
    fail "${cmd[*]}: went on after a failed install"
  grep -v '^\(apt-get\|dpkg\) ' "$T/calls" | grep . && fail "${cmd[*]}: ran more than the package tools"
  asked=$(sed -n 's/^apt-get install -y -q --no-install-recommends //p' "$T/calls" | tr ' ' '\n')
  want=$(list "$sets" "$SRC/scripts/packages")
  [[ " ${cmd[*]} " == *" --arch armhf "* ]] && want+=$'\n'$(list "$sets" "$SRC/scripts/packages-armhf")
  [ "$asked" = "$want" ] || fail "${cmd[*]}: asked for $(echo $asked), want the sets '$sets'"
  for p in $has; do grep -qxF "$p" <<<"$asked" || fail "${cmd[*]}: does not ask for $p"; done
  for p in $lacks; do ! grep -qxF "$p" <<<"$asked" || fail "${cmd[*]}: asks for $p"; done
done <<'TABLE'
run|run|cmake qtbase5-dev python3-pyftpdlib tigervnc-standalone-server|libgtest-dev lintian clang-14 nftables
run --arch armhf|run|qemu-user-static qtbase5-dev:armhf tigervnc-standalone-server|libgtest-dev:armhf libgtest-dev lintian
build|run test|cmake libgtest-dev|lintian clang-14
test|run test|libgtest-dev nftables systemd openssh-client|lintian clang-14
test --arch armhf|run test|libgtest-dev:armhf file|lintian
bench|run test|rapidjson-dev|lintian clang-14
package|run test package|lintian libgtest-dev|clang-14
fuzz|run fuzz|clang-14 libclang-rt-14-dev|libgtest-dev lintian
install-deps|run test package fuzz board|lintian clang-14 tigervnc-standalone-server mmdebstrap|
TABLE

# A list line without a known set is an error that names it, not a package left out.
printf 'cmake run # ok\nninja-build\nlintian packaging # typo\n' > "$T/bad.list"
err=$(bash -c '. "$0/scripts/deps.sh"; package_set run "$1"' "$SRC" "$T/bad.list" 2>&1 >/dev/null) &&
  fail "a line without a set: exit 0"
for n in 2 3; do grep -q "bad.list:$n:" <<<"$err" || fail "line $n without a known set not named: $err"; done
# So is a call that names no known set (the reason where the sets go).
rm -f "$T/calls"
FAKE=$T FAKE_UID=0 PATH=$T/bin:$PATH bash -c '. "$0/scripts/deps.sh"; ensure_packages "(testing)"' "$SRC" >"$T/out" 2>&1 &&
  fail "no known set: exit 0"
[ ! -s "$T/calls" ] || fail "no known set: package tools called: $(cat "$T/calls")"
grep -q "is no package set" "$T/out" || fail "no known set: not said: $(cat "$T/out")"

# The scripts' --arch: the build machine's own architecture is a native build;
# another needs its package list and toolchain file; other arguments pass on.
arch_case() { # arch_case EXPECTED ARGS...: EXPECTED is "status|ARCH|BUILD_DIR|CROSS_ARGS|ARGS"
  local want=$1 got
  shift
  got=$(env -u BUILD_DIR FAKE=$T PATH=$T/bin:$PATH bash -c '. "$0/scripts/deps.sh"; read_arch "$@"; s=$?
    echo "$s|${ARCH:-}|${BUILD_DIR:-}|${CROSS_ARGS[*]:-}|${ARGS[*]:-}"' "$SRC" "$@" 2>/dev/null)
  [ "$got" = "$want" ] || fail "read_arch $*: got '$got', want '$want'"
}
arch_case "0||build||"
arch_case "0||build||-R x" -R x
arch_case "0||build||" --arch amd64
arch_case "0|armhf|build-armhf|-DCMAKE_TOOLCHAIN_FILE=$SRC/cmake/armhf-toolchain.cmake|-R x" --arch armhf -R x
arch_case "0|armhf|build-armhf|-DCMAKE_TOOLCHAIN_FILE=$SRC/cmake/armhf-toolchain.cmake|" --arch=armhf
arch_case "2|mips|||" --arch mips

[ $fails = 0 ] && echo "package check: all cases passed"
exit $((fails > 0))
