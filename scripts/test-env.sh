#!/usr/bin/env bash
# Runs a command with the services the tests need, all private to this run:
#  - a PulseAudio daemon with null sinks ("speakers", "speakers_alt") and a microphone
#    ("mic", fed by playing into the "micfeed" sink), when pulseaudio is installed;
#  - a private D-Bus session bus (for the calendar server), when dbus-run-session exists.
#   scripts/test-env.sh <command> [args...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if [ -z "${LIRRA_TEST_ENV_INNER:-}" ]; then
  source "$here/scripts/marked-processes.sh"
  run_dir="$(mktemp -d /tmp/lirra-test-env-XXXXXX)"
  export LIRRA_TEST_ENV_DIR="$run_dir"
  export LIRRA_TEST_ENV_INNER=1
  # Everything the run starts carries this mark, the services its bus activates included: the
  # folder goes only when all of them have ended (a service still writing into it otherwise
  # makes the removal fail, or leaves files behind).
  export LIRRA_TEST_ENV_MARK="$run_dir"
  finish() {
    end_marked LIRRA_TEST_ENV_MARK "$run_dir"
    remove_folder "$run_dir"
  }
  trap 'finish || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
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
  exit $rc
fi

# An automated run: the app makes no launch-time offers (README, "Installing").
export LIRRA_AUTOMATED_RUN=1

pa_pid=""
quiet_pids=()
# The sound server and its quiet streams end, and are waited for, before the command's own exit
# status is returned (the outer part then ends whatever else is left).
cleanup() {
  local pid
  for pid in "${quiet_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${quiet_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$pa_pid" ]; then
    kill "$pa_pid" 2>/dev/null || true
    wait "$pa_pid" 2>/dev/null || true
  fi
  return 0
}

# True once every quiet stream plays with less than 100 ms between its writes and the sink
# (buffer latency plus sink latency), within 10 s.
wait_quiet_streams() {
  local _
  for _ in $(seq 100); do
    if pactl list sink-inputs 2>/dev/null | awk '
        /^Sink Input #/ { if (quiet) { n++; if (buf + snk < 100000) ok++ } quiet = 0; buf = 0; snk = 0 }
        /Buffer Latency:/ { buf = $3 }
        /Sink Latency:/ { snk = $3 }
        /application.name = "lirra-quiet-/ { quiet = 1 }
        END { if (quiet) { n++; if (buf + snk < 100000) ok++ } exit !(n == 3 && ok == 3) }'; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
trap 'cleanup || true' EXIT

if command -v pulseaudio >/dev/null 2>&1; then
  export PULSE_RUNTIME_PATH="$LIRRA_TEST_ENV_DIR/pulse"
  export PULSE_STATE_PATH="$LIRRA_TEST_ENV_DIR/pulse-state"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  unset PULSE_SERVER
  # No shared memory, for the daemon and every client: PulseAudio 16 can abort on an assertion
  # when a recorder joins a source while a stream plays into its sink over shared memory.
  printf 'enable-shm = no\nautospawn = no\n' >"$LIRRA_TEST_ENV_DIR/pulse-client.conf"
  export PULSE_CLIENTCONFIG="$LIRRA_TEST_ENV_DIR/pulse-client.conf"
  pulseaudio -n -F "$here/scripts/test-pulse.pa" --exit-idle-time=-1 --daemonize=no --disable-shm=yes \
    --log-target=file:"$LIRRA_TEST_ENV_DIR/pulse.log" --system=false >/dev/null 2>&1 &
  pa_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if pactl info >/dev/null 2>&1; then
    export LIRRA_TEST_PULSE=1
    # An idle null sink renders up to about 2 s ahead, so a recorder that joins while nothing
    # plays starts only at its next block. A quiet stream into each sink keeps them rendering
    # in step with the clock.
    for sink in speakers speakers_alt micfeed; do
      pacat --playback --raw --format=s16le --rate=16000 --channels=1 --latency-msec=20 \
        --device="$sink" --property=application.name=lirra-quiet-$sink </dev/zero >/dev/null 2>&1 &
      quiet_pids+=("$!")
    done
    if ! wait_quiet_streams; then
      echo "test-env: the quiet streams did not settle under 100 ms of latency" >&2
    fi
  else
    echo "test-env: PulseAudio did not start; audio tests will skip" >&2
    cat "$LIRRA_TEST_ENV_DIR/pulse.log" >&2 || true
  fi
fi

"$@"
