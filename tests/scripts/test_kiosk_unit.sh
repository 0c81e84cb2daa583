#!/usr/bin/env bash
# The pendant's start-up unit: systemd accepts it, its restart rule and its
# after-stop action fit the program's exit statuses, and a pendant run with
# the unit's environment and restart rule comes back by itself after the
# controller went away and returned. systemd need not run here: the rule is
# applied by this script as systemd documents it for the unit's settings.
#   test_kiosk_unit.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
SRC=$1
BUILD=$2
UNIT=$SRC/packaging/qx90-pendant.service
T=$(mktemp -d)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
SUPERVISOR=
cleanup() {
  [ -n "$SUPERVISOR" ] && kill "$SUPERVISOR" 2>/dev/null
  if [ -s "$T/pendant.pid" ]; then kill -KILL "$(cat "$T/pendant.pid")" 2>/dev/null; fi
  bash "$SRC/scripts/stop" --sim-only "$T/run" >/dev/null 2>&1
  if [ -n "${KEEP:-}" ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

# service KEY: the values of KEY in the unit's [Service] section, one a line.
service() {
  awk -v key="$1" '/^\[/ { section = $0; next }
    section == "[Service]" && index($0, key "=") == 1 { print substr($0, length(key) + 2) }' "$UNIT"
}
# status NAME: the exit status the program's code gives NAME.
status() { sed -n "s/^constexpr int $1 = \([0-9]*\);.*/\1/p" "$SRC/model/exit_status.h"; }

. "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

STOPPED=$(status kStopped)
STARTUP_FAILED=$(status kStartupFailed)
POWER_OFF=$(status kPowerOff)
REBOOT=$(status kReboot)
LINK_LOST=$(status kLinkLost)
for s in STOPPED STARTUP_FAILED POWER_OFF REBOOT LINK_LOST; do
  [ -n "${!s}" ] || fail "exit status $s not found in model/exit_status.h"
done

# --- systemd accepts the unit ---------------------------------------------------
# Only the programs' paths differ: the installed ones do not exist here.
sed -e "s|^ExecStart=/usr/lib/qx90-pendant/bin/pendant|ExecStart=$BUILD/stage/bin/pendant|" \
  -e "s|^ExecStartPre=/usr/lib/qx90-pendant/kms-config|ExecStartPre=$SRC/packaging/kms-config|" \
  "$UNIT" > "$T/qx90-pendant.service"
if ! command -v systemd-analyze >/dev/null; then
  fail "systemd-analyze is not installed"
else
  out=$(systemd-analyze verify "$T/qx90-pendant.service" 2>&1)
  rc=$?
  # It reports unknown keys and bad values but still exits 0: both must be clean.
  [ $rc = 0 ] && [ -z "$out" ] || fail "systemd-analyze verify (exit $rc): $out"
fi

# --- rights --------------------------------------------------------------------------
# sudo (the self-update's installer, the reboot) and ping (a file capability)
# need a process that may gain rights; systemd documents these settings as
# taking that away whatever NoNewPrivileges= says.
for key in NoNewPrivileges DynamicUser LockPersonality MemoryDenyWriteExecute PrivateDevices ProtectClock \
  ProtectHostname ProtectKernelLogs ProtectKernelModules ProtectKernelTunables RestrictAddressFamilies \
  RestrictNamespaces RestrictRealtime RestrictSUIDSGID SystemCallArchitectures SystemCallFilter SystemCallLog; do
  value=$(service "$key")
  [ -z "$value" ] || [ "$value" = no ] || [ "$value" = false ] ||
    fail "$key=$value takes away the rights sudo and ping need"
done
[ "$(service CacheDirectory)" = qx90-pendant ] && service Environment | grep -qx 'XDG_CACHE_HOME=/var/cache/qx90-pendant' ||
  fail "no cache folder of its own for fontconfig and Mesa"

# --- the display's settings ------------------------------------------------------------
KMS=$SRC/packaging/kms.json
python3 -m json.tool "$KMS" >/dev/null || fail "packaging/kms.json is not JSON"
# Qt names outputs by type and number without the kernel's dash (HDMI1 for HDMI-A-1).
bad=$(python3 -c 'import json, re, sys
print(" ".join(o["name"] for o in json.load(open(sys.argv[1]))["outputs"] if not re.fullmatch(r"[A-Za-z]+[0-9]+", o["name"])))' "$KMS")
[ -z "$bad" ] || fail "kms.json names outputs as Qt does not: $bad"
grep -q '"device"' "$KMS" && fail "kms.json names a card: boards differ in which one drives the panel"
# kms-config on a made-up /sys/class/drm: CONNECTORS are card-connector=status.
while IFS='|' read -r connectors device want; do
  drm=$T/drm.$RANDOM
  mkdir -p "$drm"
  for entry in $connectors; do
    case $entry in
      *=*) mkdir -p "$drm/${entry%%=*}" && echo "${entry#*=}" > "$drm/${entry%%=*}/status" ;;
      *) mkdir -p "$drm/$entry" ;;
    esac
  done
  if [ -n "$device" ]; then sed "s|{|{ \"device\": \"$device\",|" "$KMS" > "$T/kms.in"; else cp "$KMS" "$T/kms.in"; fi
  "$SRC/packaging/kms-config" "$T/kms.in" "$T/kms.out" "$drm" || fail "kms-config failed on $connectors"
  got=$(python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(d.get("device", "none"), len(d["outputs"]))' \
    "$T/kms.out" 2>&1)
  outputs=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["outputs"]))' "$KMS")
  [ "$got" = "${want:-none} $outputs" ] || fail "kms-config with $connectors${device:+ and $device}: '$got', wanted device '$want'"
done <<'TABLE'
card0 card1 card1-HDMI-A-1=connected card1-HDMI-A-2=disconnected||/dev/dri/card1
card0 card0-Virtual-1=connected card1 card1-HDMI-A-1=connected renderD128||/dev/dri/card0
card0 card0-DSI-1=disconnected card2 card2-HDMI-A-1=disconnected card10 card10-DSI-1=connected||/dev/dri/card10
card0 card0-HDMI-A-1=disconnected||
card0 card0-Virtual-1=connected|/dev/dri/card3|/dev/dri/card3
TABLE

# --- the restart rule ----------------------------------------------------------------
RESTART=$(service Restart)
RESTART_SEC=$(service RestartSec)
SUCCESS=" $(service SuccessExitStatus | tr '\n' ' ') "
[ "$RESTART" = on-failure ] || fail "Restart=$RESTART: this test knows on-failure only"
[[ "$RESTART_SEC" =~ ^[0-9]+$ ]] && [ "$RESTART_SEC" -le 5 ] || fail "RestartSec=$RESTART_SEC is not a short pause"
grep -qx 'StartLimitIntervalSec=0' "$UNIT" || fail "restarts stop after a burst (no StartLimitIntervalSec=0)"

# restarts STATUS: whether systemd starts the service again after the main
# process exited with STATUS. on-failure: any exit that is not clean, and
# clean is 0 or a SuccessExitStatus.
restarts() {
  [ "$1" = 0 ] && return 1
  [[ "$SUCCESS" == *" $1 "* ]] && return 1
  return 0
}
while read -r name want; do
  code=${!name}
  if restarts "$code"; then got=restart; else got=stay; fi
  [ "$got" = "$want" ] || fail "exit status $code ($name): unit would $got, wanted $want"
done <<'TABLE'
LINK_LOST restart
STARTUP_FAILED restart
POWER_OFF stay
REBOOT stay
STOPPED stay
TABLE

# --- what follows the pendant's end -----------------------------------------------
# The unit's ExecStopPost= command, run as systemd runs it (prefixes off, $$
# is $), with a systemctl that records what it was asked.
mkdir -p "$T/bin"
cat > "$T/bin/systemctl" <<EOF
#!/bin/sh
echo "\$*" >> "$T/systemctl.log"
EOF
chmod +x "$T/bin/systemctl"
STOP_POST=$(service ExecStopPost)
[ -n "$STOP_POST" ] || fail "the unit has no ExecStopPost="
mapfile -t STOP_ARGV < <(python3 - "$STOP_POST" <<'PY'
import shlex, sys
line = sys.argv[1].lstrip("+-:@!").replace("$$", "$")
print("\n".join(shlex.split(line)))
PY
)
while IFS='|' read -r code status want; do
  rm -f "$T/systemctl.log"
  [ "$code" = exited ] && status=${!status}
  env -i PATH="$T/bin:/usr/bin:/bin" EXIT_CODE="$code" EXIT_STATUS="$status" SERVICE_RESULT=success \
    "${STOP_ARGV[@]}" || fail "ExecStopPost= failed after $code $status"
  got=$(cat "$T/systemctl.log" 2>/dev/null)
  [ "$got" = "$want" ] || fail "after $code $status: systemctl '$got', wanted '$want'"
done <<'TABLE'
exited|POWER_OFF|--no-block poweroff
exited|REBOOT|--no-block reboot
exited|LINK_LOST|
exited|STOPPED|
exited|STARTUP_FAILED|
killed|TERM|
TABLE

# --- a pendant under the unit's command line and restart rule -------------------------
read -r CMD CTL SSH FTP <<<"$(python3 - <<'PY'
import socket
socks = []
for _ in range(4):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
)"
export QX90_CMD_PORT=$CMD QX90_CONTROL_PORT=$CTL QX90_SSH_PORT=$SSH QX90_FTP_PORT=$FTP
RUN=$T/run
start_controller() { bash "$SRC/scripts/demo-env" "$BUILD" "$RUN" >/dev/null || fail "the virtual controller did not start"; }
start_controller
WD=$RUN/pendant/wd

# The unit's environment, on a clean one as systemd gives it; no display here,
# so Qt draws off screen instead of on the panel.
mapfile -t UNIT_ENV < <(service Environment)
mkdir -m 700 "$T/runtime"
EXEC=$(service ExecStart)
[ "$EXEC" = /usr/lib/qx90-pendant/bin/pendant ] || fail "ExecStart=$EXEC: this test runs the pendant without arguments"
supervise() {
  while :; do
    (cd "$WD" && exec env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$T" "${UNIT_ENV[@]}" \
      QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$T/runtime" XDG_CACHE_HOME="$T/cache" ../bin/pendant </dev/null >>"$T/pendant.out" 2>&1) &
    echo $! > "$T/pendant.pid"
    wait $!
    code=$?
    echo "$code" >> "$T/statuses"
    : > "$T/pendant.pid"
    restarts "$code" || break
    sleep "$RESTART_SEC"
  done
}
supervise &
SUPERVISOR=$!

# log_count TEXT: how many lines of the pendant's log hold TEXT.
log_count() { cat "$WD"/Infolog* 2>/dev/null | grep -c "$1"; }
runs_reach() { [ "$(log_count 'pendant running')" -ge "$1" ]; }
starts_reach() { [ "$(log_count 'settings from')" -ge "$1" ]; }
ended_with() { grep -qx "$1" "$T/statuses" 2>/dev/null; }

if ! wait_for 240 runs_reach 1; then
  fail "the pendant did not start"
else
  # The controller goes away: the pendant ends with the lost-link status
  # (its message closes by itself) and is started again, waiting for it.
  bash "$SRC/scripts/stop" --sim-only "$RUN" >/dev/null
  wait_for 120 ended_with "$LINK_LOST" || fail "the pendant did not end with the lost-link status"
  wait_for 60 test -s "$T/pendant.pid" || fail "the pendant was not started again"
  # Back with the controller still away: it waits at start-up.
  wait_for 60 starts_reach 2 || fail "the restarted pendant did not read its settings"
  start_controller
  wait_for 240 runs_reach 2 || fail "the pendant did not come back after the controller returned"
  # A stop request ends it cleanly: no restart.
  kill -TERM "$(cat "$T/pendant.pid")" 2>/dev/null
  wait_for 60 ended_with "$STOPPED" || fail "the stopped pendant did not end with status $STOPPED"
  wait_for 30 bash -c "! kill -0 $SUPERVISOR 2>/dev/null" || fail "the pendant was started again after a stop"
fi
statuses=$(tr '\n' ' ' < "$T/statuses" 2>/dev/null)
[ "$statuses" = "$LINK_LOST $STOPPED " ] || fail "exit statuses '$statuses', wanted '$LINK_LOST $STOPPED '"

if [ $fails -gt 0 ]; then
  echo "--- pendant output"; tail -n 40 "$T/pendant.out" 2>/dev/null
  echo "--- Infolog"; tail -n 60 "$WD/Infolog" 2>/dev/null
  exit 1
fi
echo "all kiosk unit checks passed"
