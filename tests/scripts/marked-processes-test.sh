#!/usr/bin/env bash
# A run's clean-up ends every process the run started, however it was started, and only then
# removes the run's folder; it never fails the run, and leaves every other process alone.
#   tests/scripts/marked-processes-test.sh <scripts/marked-processes.sh>
set -euo pipefail
source "$1"
for tool in dbus-daemon dbus-send setsid; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
passed=0
failed=0
check() {  # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; passed=$((passed + 1)); else echo "FAILED: $what"; failed=$((failed + 1)); fi
}
# One read of the process's state: a zombie reaped between two reads would look alive.
alive() {
  local state
  state="$(grep '^State:' "/proc/$1/status" 2>/dev/null)" || return 1
  case "$state" in *Z*|*X*) return 1 ;; esac
}
none_alive() { local p; for p in "$@"; do alive "$p" && return 1; done; return 0; }

run="$(mktemp -d /tmp/lirra-marked-test-XXXXXX)"
outsider_dir="$(mktemp -d /tmp/lirra-marked-outsider-XXXXXX)"
outsider=""
trap 'end_marked LIRRA_MARKED_TEST "$run" 2; kill "${outsider:-}" 2>/dev/null || true; rm -rf "$run" "$outsider_dir"' EXIT
mkdir -p "$run/home" "$run/runtime"
chmod 700 "$run/runtime"
# Not marked: must survive the clean-up.
sleep 300 &
outsider=$!

export LIRRA_MARKED_TEST="$run"
# A private bus in the run's folder and a service it starts on demand, which writes there.
env HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/home/.config" \
  dbus-daemon --session --fork --print-address=3 3>"$run/bus" >/dev/null 2>&1
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$run/bus")"
dbus-send --session --print-reply --dest=ca.desrt.dconf / org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true
# A writer that keeps adding files to the folder, a process that left its parent behind
# (setsid + background), and one that ignores SIGTERM.
sh -c 'i=0; while :; do i=$((i + 1)); : >"$1/w.$i"; done' sh "$run" &
setsid sh -c 'sleep 300 & exit 0' </dev/null >/dev/null 2>&1
sh -c 'trap "" TERM; while :; do sleep 0.1; done' &
unset LIRRA_MARKED_TEST DBUS_SESSION_BUS_ADDRESS
sleep 0.5

started="$(marked_pids LIRRA_MARKED_TEST "$run")"
names="$(for p in $started; do cat "/proc/$p/comm" 2>/dev/null || true; done | sort | tr '\n' ' ')"
check "every kind of process is found by its mark ($names)" \
  test "$(echo "$started" | wc -w)" -ge 5
check "the service the bus started is among them" grep -q "dconf-service\|dbus-daemon" <<<"$names"
check "the caller itself is never among them" test -z "$(grep -x "$$" <<<"$started" || true)"

SECONDS=0
end_marked LIRRA_MARKED_TEST "$run" 2
check "the clean-up waited for every marked process to end" none_alive $started
check "nothing marked is left" test -z "$(marked_pids LIRRA_MARKED_TEST "$run")"
check "one that ignores SIGTERM was killed after the grace period ($SECONDS s)" test "$SECONDS" -lt 10
check "a process without the mark is left alone" alive "$outsider"
remove_folder "$run"
check "the folder is gone once nothing writes into it" test ! -e "$run"

# A folder that cannot be removed is reported and the clean-up still succeeds.
rm() { echo "rm: cannot remove '$outsider_dir': Directory not empty" >&2; return 1; }
report="$(remove_folder "$outsider_dir" 2>&1)" && status=0 || status=$?
unset -f rm
check "a failed removal does not fail the clean-up" test "$status" -eq 0
check "a failed removal is reported" grep -q "not removed" <<<"$report"
check "with nothing marked the clean-up returns at once" end_marked LIRRA_MARKED_TEST "$run-none" 2

kill "$outsider" 2>/dev/null || true
wait "$outsider" 2>/dev/null || true
echo "marked processes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
