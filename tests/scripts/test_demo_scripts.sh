#!/usr/bin/env bash
# The run command against the virtual controller, as an operator uses it:
# everything it starts listens on loopback only, scripts/stop stops exactly
# what the run started (not a process merely named like the pendant), and a
# Ctrl-C ends the pendant the orderly way.
#   test_demo_scripts.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
SRC=$1
BUILD=$2
T=$(mktemp -d)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
pids_to_reap=()
cleanup() {
  for p in "${pids_to_reap[@]}"; do kill -KILL "$p" 2>/dev/null; done
  bash "$SRC/scripts/stop" "$T/run" >/dev/null 2>&1
  if [ -n "${KEEP:-}" ]; then echo "kept $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT

free_ports() {
  python3 - "$1" <<'PY'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
}

# descendants PID: PID and every process below it.
descendants() {
  local p=$1 c
  echo "$p"
  for c in $(ps -o pid= --ppid "$p" 2>/dev/null); do descendants "$c"; done
}

. "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

start_run() {
  read -r CMD CTL SSH FTP VNC <<<"$(free_ports 5)"
  (
    cd "$SRC" || exit 1
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
    export QX90_SKIP_BUILD=1 BUILD_DIR=$BUILD RUN_DIR=$T/run QX90_CMD_PORT=$CMD QX90_CONTROL_PORT=$CTL \
      QX90_SSH_PORT=$SSH QX90_FTP_PORT=$FTP QX90_VNC_PORT=$VNC
    # As from a terminal: SIGINT not ignored (background jobs of a script start with it ignored).
    exec python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp("bash", ["bash", "scripts/run"])' \
      > "$T/run.out" 2>&1
  ) &
  RUN_PID=$!
  pids_to_reap+=("$RUN_PID")
  wait_for 120 grep -qs 'pendant running' "$T/run/pendant/wd/Infolog" ||
    { fail "the pendant did not start"; cat "$T/run.out"; return 1; }
  wait_for 30 grep -q 'connect a VNC viewer to 127.0.0.1:'"$VNC" "$T/run.out" ||
    fail "the run command did not say where to connect"
}

recorded() { head -n 1 "$T/run/$1.pid"; }

check_loopback_only() {
  local all p line bad=0 seen=0
  all=$(for n in sim vnc pendant; do descendants "$(recorded $n)"; done; descendants "$RUN_PID")
  while read -r line; do
    for p in $all; do
      if [[ "$line" == *"pid=$p,"* ]]; then
        seen=$((seen + 1))
        local addr
        addr=$(awk '{print $5}' <<<"$line")
        case "$addr" in
          127.*|\[::1\]:*|::1:*) ;;
          *) fail "listens beyond loopback: $line"; bad=1 ;;
        esac
      fi
    done
  done < <(ss -ltnupH)
  [ "$seen" -ge 5 ] || fail "expected the command, control, SSH, FTP and VNC listeners, saw $seen"
  [ "$bad" = 0 ]
}

permission_released() { grep -q 'robot permission released well' "$T/run/pendant/wd/Infolog"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# The run's word on how to log in: each login ID with its password as the
# owner-only secrets file and the pendant's settings have them, a password
# quick to tap (lower-case letters and digits, at least 12).
check_login_words() {
  wait_for 30 grep -q '^== the pendant is up' "$T/run.out" || { fail "the run command did not say the pendant is up"; return; }
  [ "$(stat -c %a "$T/run/secrets")" = 600 ] || fail "secrets not owner-only: $(stat -c %a "$T/run/secrets")"
  grep -q 'vncviewer 127.0.0.1::'"$VNC" "$T/run.out" || fail "no viewer command for port $VNC"
  local level id pw
  for level in USER ENGINEER EXPERT; do
    id=$(sed -n "s/^LOGIN_${level}_ID=//p" "$T/run/secrets")
    pw=$(sed -n "s/^LOGIN_${level}_PW=//p" "$T/run/secrets")
    [ "$id" = "${level,,}" ] || fail "$level: login ID '$id' in secrets"
    [[ "$pw" =~ ^[a-z0-9]{12,}$ ]] || fail "$level: password '$pw' not 12+ lower-case letters and digits"
    grep -qE "^ +$level +login ID $id +password $pw\$" "$T/run.out" || fail "$level: login not shown as in secrets"
    grep -qxF "id=$id" "$T/run/pendant/wd/pendant.conf" && grep -qxF "password=$pw" "$T/run/pendant/wd/pendant.conf" ||
      fail "$level: the pendant's settings do not hold that login"
  done
}

# 1. scripts/stop from another terminal, with a decoy named like the pendant.
start_run || exit 1
check_loopback_only
check_login_words
SIM=$(recorded sim); PENDANT=$(recorded pendant); XVNC=$(recorded vnc); VIEW=$(recorded view)
kill -0 "$VIEW" 2>/dev/null || { fail "the cell view is not running beside the pendant"; cat "$T/run/view.log"; }
mkdir -p "$T/decoy/bin" "$T/decoy/stage/wd"
cp "$(command -v sleep)" "$T/decoy/bin/pendant"
(cd "$T/decoy/stage/wd" && exec ../../bin/pendant 600) &
DECOY=$!
pids_to_reap+=("$DECOY")
(cd "$SRC" && bash scripts/stop "$T/run")
for p in "$PENDANT" "$VIEW" "$SIM" "$XVNC"; do wait_for 15 gone "$p" || fail "process $p still runs after scripts/stop"; done
kill -0 "$DECOY" 2>/dev/null || fail "scripts/stop killed an unrelated process named like the pendant"
permission_released || fail "the pendant did not end the orderly way on scripts/stop"
wait_for 30 gone "$RUN_PID" || fail "the run command did not end with its pendant"
kill "$DECOY" 2>/dev/null

# 2. Ctrl-C in the run command's terminal reaches the run script alone.
: > "$T/run/pendant/wd/Infolog"
start_run || exit 1
SIM=$(recorded sim); PENDANT=$(recorded pendant); XVNC=$(recorded vnc); VIEW=$(recorded view)
kill -INT "$RUN_PID"
wait_for 30 gone "$RUN_PID" || fail "Ctrl-C did not end the run command"
for p in "$PENDANT" "$VIEW" "$SIM" "$XVNC"; do gone "$p" || fail "process $p still runs after Ctrl-C"; done
permission_released || fail "the pendant did not end the orderly way on Ctrl-C"

if [ "$fails" = 0 ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "0 passed, 1 failed"
exit 1
