#!/usr/bin/env bash
# Runs a command with the services the tests need, all private to this run:
#  - a PulseAudio daemon with null sinks ("speakers", "speakers_alt") and a microphone
#    ("mic", fed by playing into the "micfeed" sink), when pulseaudio is installed;
#  - a private D-Bus session bus (for the calendar server), when dbus-run-session exists.
#   scripts/test-env.sh <command> [args...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if [ -z "${LIRRA_TEST_ENV_INNER:-}" ]; then
  run_dir="$(mktemp -d /tmp/lirra-test-env-XXXXXX)"
  export LIRRA_TEST_ENV_DIR="$run_dir"
  export LIRRA_TEST_ENV_INNER=1
  if command -v dbus-run-session >/dev/null 2>&1; then
    # Bus services inherit the bus daemon's environment: give them a private home first.
    export HOME="$run_dir/home" XDG_RUNTIME_DIR="$run_dir/runtime"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    install -d -m 0700 "$XDG_RUNTIME_DIR"
    set +e
    dbus-run-session -- bash "$0" "$@"
    rc=$?
    set -e
  else
    set +e
    bash "$0" "$@"
    rc=$?
    set -e
  fi
  rm -rf "$run_dir"
  exit $rc
fi

# An automated run: the app makes no launch-time offers (README, "Installing").
export XCTestBundlePath=""

pa_pid=""
cleanup() {
  if [ -n "$pa_pid" ]; then kill "$pa_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if command -v pulseaudio >/dev/null 2>&1; then
  export PULSE_RUNTIME_PATH="$LIRRA_TEST_ENV_DIR/pulse"
  export PULSE_STATE_PATH="$LIRRA_TEST_ENV_DIR/pulse-state"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  unset PULSE_SERVER
  pulseaudio -n -F "$here/scripts/test-pulse.pa" --exit-idle-time=-1 --daemonize=no \
    --log-target=file:"$LIRRA_TEST_ENV_DIR/pulse.log" --system=false >/dev/null 2>&1 &
  pa_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if pactl info >/dev/null 2>&1; then
    export LIRRA_TEST_PULSE=1
  else
    echo "test-env: PulseAudio did not start; audio tests will skip" >&2
    cat "$LIRRA_TEST_ENV_DIR/pulse.log" >&2 || true
  fi
fi

"$@"
