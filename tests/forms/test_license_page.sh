#!/usr/bin/env bash
# The help's License page names the outside libraries the shipped program
# loads (linked, or opened by name at run time), and none it does not.
#   test_license_page.sh PROGRAM LICENSE_PICTURE_SOURCE
set -uo pipefail
PROGRAM=$1
PAGE=$(sed 's/<[^>]*>/ /g' "$2")
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Every library name written into the program: its links and the names it opens.
loaded=$(grep -aoE 'lib[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*|ld-linux[A-Za-z0-9_.-]*' "$PROGRAM" | sort -u)
[ -n "$loaded" ] || fail "no library names found in $PROGRAM"

# Library name prefix | what the page calls it. The system's C and C++ run
# time and the pendant's own controller-side library are not outside parts.
known='libQt5|Qt 5
libssh.so|libssh
libcurl.so|libcurl
libgpiod.so|libgpiod
libSDL2_mixer|SDL2_mixer
librapidjson|RapidJSON'
ignored='^(libc\.so|libm\.so|libstdc\+\+\.so|libgcc_s\.so|ld-linux|libqx90shm\.so)'

while IFS='|' read -r prefix name; do
  if grep -q "^$prefix" <<<"$loaded"; then
    grep -qF "$name" <<<"$PAGE" || fail "the program loads $prefix…, the page does not name $name"
  else
    ! grep -qF "$name" <<<"$PAGE" || fail "the page names $name, which the program does not load"
  fi
done <<<"$known"
while read -r lib; do
  grep -qE "$ignored" <<<"$lib" && continue
  known_lib=0
  while IFS='|' read -r prefix _; do [[ $lib == "$prefix"* ]] && known_lib=1; done <<<"$known"
  [ $known_lib = 1 ] || fail "the program loads $lib, which this test does not know: name it on the page and here"
done <<<"$loaded"

[ $fails = 0 ] && echo "license page: all libraries named"
exit $((fails > 0))
