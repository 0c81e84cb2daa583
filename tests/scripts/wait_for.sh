# Sourced by the script tests.
# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# fails when SECONDS pass first.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
