#!/usr/bin/env bash
# The package check the run, test and package scripts start with, against
# recording stand-ins for dpkg-query, apt-get, sudo and id: nothing missing
# means no call at all; a missing package means one install naming just it,
# through sudo when not root.
#   test_deps.sh SOURCE_DIR
set -uo pipefail
SRC=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mkdir -p "$T/bin"
# dpkg-query -W -f=FMT NAME...: "NAME ii" for each name in installed.txt;
# like the real one, it fails when a name is not known at all.
cat > "$T/bin/dpkg-query" <<'SH'
#!/bin/bash
shift 2
status=0
for p in "$@"; do
  if grep -qxF "$p" "$FAKE/installed.txt"; then echo "$p ii "; else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
SH
cat > "$T/bin/apt-get" <<'SH'
#!/bin/bash
echo "apt-get $*" >> "$FAKE/calls"
SH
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
all=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$SRC/scripts/packages")

# check UID INSTALLED_LIST [PATH]: runs the check, leaves output in $T/out and calls in $T/calls.
check() {
  printf '%s\n' "$2" > "$T/installed.txt"
  rm -f "$T/calls"
  touch "$T/calls"
  FAKE=$T FAKE_UID=$1 PATH=${3:-$T/bin:$PATH} bash -c \
    'set -euo pipefail; . "$0/scripts/deps.sh"; ensure_packages "(testing)"' "$SRC" > "$T/out" 2>&1
}

check 0 "$all" || fail "all installed: non-zero exit"
[ ! -s "$T/calls" ] || fail "all installed: package tools called: $(cat "$T/calls")"
[ ! -s "$T/out" ] || fail "all installed: said something: $(cat "$T/out")"

for uid in 0 1000; do
  check $uid "$(grep -vx 'cmake' <<<"$all")" || fail "uid $uid: non-zero exit"
  installs=$(grep -c '^apt-get install' "$T/calls")
  [ "$installs" = 1 ] || fail "uid $uid: $installs install calls"
  grep -q '^apt-get install .* cmake$' "$T/calls" || fail "uid $uid: install does not name just cmake: $(cat "$T/calls")"
  grep -q 'missing Debian packages (testing): cmake' "$T/out" || fail "uid $uid: no line saying what is missing"
  if [ $uid = 0 ]; then
    ! grep -q sudo "$T/calls" || fail "root went through sudo"
  else
    [ "$(grep -c sudo "$T/calls")" = 2 ] || fail "non-root did not go through sudo"
  fi
done

# Not root and no sudo: a clear error, nothing installed.
mkdir -p "$T/nosudo"
for tool in dpkg-query apt-get id; do ln -s "$T/bin/$tool" "$T/nosudo/$tool"; done
for tool in bash sed grep awk dirname; do ln -s "$(command -v $tool)" "$T/nosudo/$tool"; done
check 1000 "" "$T/nosudo" && fail "no sudo: exit 0"
[ ! -s "$T/calls" ] || fail "no sudo: package tools called"
grep -q 'as root run: apt-get install' "$T/out" || fail "no sudo: no advice: $(cat "$T/out")"

[ $fails = 0 ] && echo "package check: all cases passed"
exit $((fails > 0))
