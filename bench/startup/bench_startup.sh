#!/usr/bin/env bash
# The shipped program: the armhf pendant's size and its start-up to "pendant
# running" under qemu-user emulation, beside the native pendant's, both
# against one native virtual controller in the same run. Under emulation only
# the ratio means something.
#   bench_startup.sh NATIVE_BUILD_DIR ARMHF_BUILD_DIR [ROUNDS (default 3)]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPTS=$HERE/../../scripts
NATIVE=$(cd "$1" && pwd)
ARMHF=$(cd "$2" && pwd)
ROUNDS=${3:-3}
T=$(mktemp -d)
pendant_pid=
cleanup() {
  [ -n "$pendant_pid" ] && kill -KILL "$pendant_pid" 2>/dev/null
  bash "$SCRIPTS/stop" --sim-only "$T/run" >/dev/null 2>&1
  rm -rf "$T"
}
trap cleanup EXIT

read -r CMD SSH FTP < <(python3 -c '
import socket
s = [socket.socket() for _ in range(3)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
# One controller for both; the pendant folder is laid out once per build.
QX90_CMD_PORT=$CMD QX90_CONTROL_PORT=0 QX90_SSH_PORT=$SSH QX90_FTP_PORT=$FTP \
  bash "$SCRIPTS/demo-env" "$NATIVE" "$T/run" "$ARMHF" >/dev/null
mv "$T/run/pendant" "$T/armhf"
QX90_CMD_PORT=$CMD QX90_CONTROL_PORT=0 QX90_SSH_PORT=$SSH QX90_FTP_PORT=$FTP \
  bash "$SCRIPTS/demo-env" "$NATIVE" "$T/run" >/dev/null
mv "$T/run/pendant" "$T/native"
# The second start replaced the first controller: its host key for both.
cp "$T/native/wd/known_hosts" "$T/armhf/wd/known_hosts"

# start_up DIR [EMULATOR]: seconds from start to "pendant running" in its log.
start_up() {
  local wd=$1/wd start end
  rm -f "$wd"/Infolog*
  start=$(date +%s.%N)
  (cd "$wd" && QT_QPA_PLATFORM=offscreen exec "${@:2}" ../bin/pendant >/dev/null 2>&1 </dev/null) &
  pendant_pid=$!
  for _ in $(seq 1 3000); do
    grep -qs 'pendant running' "$wd/Infolog" && break
    kill -0 "$pendant_pid" 2>/dev/null || { echo "the pendant ended at start-up; its log:" >&2; cat "$wd/Infolog" >&2; exit 1; }
    sleep 0.1
  done
  end=$(date +%s.%N)
  grep -qs 'pendant running' "$wd/Infolog" || { echo "the pendant did not start in 300 s" >&2; exit 1; }
  kill -TERM "$pendant_pid"
  wait "$pendant_pid" 2>/dev/null || true
  pendant_pid=
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Alternating, so that a busy spell of the machine weighs on both alike.
for _ in $(seq 1 "$ROUNDS"); do
  start_up "$T/native" >> "$T/native.times"
  start_up "$T/armhf" "$ARMHF/emulator" >> "$T/armhf.times"
done
native=$(median < "$T/native.times")
armhf=$(median < "$T/armhf.times")

# Sizes as packaged: stripped.
arm-linux-gnueabihf-strip -o "$T/pendant-armhf" "$ARMHF/stage/bin/pendant"
strip -o "$T/pendant-native" "$NATIVE/stage/bin/pendant"
size_mb() { awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", n / 1048576 }'; }

echo "start-up to \"pendant running\" (s), $ROUNDS rounds: native $(paste -sd' ' "$T/native.times"); armhf under qemu $(paste -sd' ' "$T/armhf.times")"
echo "$(file -b "$ARMHF/stage/bin/pendant" | cut -d, -f1-2)"
printf 'figure:   armhf pendant, stripped %s MB; start-up to "pendant running" under qemu-user: %.2f s (median)\n' \
  "$(size_mb "$T/pendant-armhf")" "$armhf"
printf 'baseline: native pendant (this run), stripped %s MB; start-up: %.2f s (median)\n' \
  "$(size_mb "$T/pendant-native")" "$native"
awk -v a="$armhf" -v n="$native" 'BEGIN { printf "ratio:    start-up under emulation / native: %.1f\n", a / n }'
