#!/usr/bin/env bash
# Runs a test program on a session bus and in a home of its own, so that the calendar service it
# meets is its alone: a calendar that keeps the service busy for minutes (what some of these tests
# seed on purpose) holds no other test's calendars, and ends with the program.
#   tests/platform/calendar/run-on-own-calendar-bus.sh [--without-calendar-service] <program> [args...]
# --without-calendar-service: the bus can start no calendar service (as on a computer where it is
# not installed). Listing the program's tests runs it as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
with_service=1
if [ "${1:-}" = "--without-calendar-service" ]; then
  with_service=0
  shift
fi
for arg in "$@"; do
  case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
if ! command -v dbus-run-session >/dev/null 2>&1; then
  exec "$@"
fi
source "$here/scripts/marked-processes.sh"
run_dir="$(mktemp -d /tmp/lirra-calendar-bus-XXXXXX)"
# Everything the bus starts inherits the mark: all of it ends with the run.
export LIRRA_CALENDAR_BUS_MARK="$run_dir"
finish() {
  end_marked LIRRA_CALENDAR_BUS_MARK "$run_dir" 2
  remove_folder "$run_dir"
}
trap 'finish || true' EXIT

export HOME="$run_dir/home" XDG_RUNTIME_DIR="$run_dir/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
install -d -m 0700 "$XDG_RUNTIME_DIR"
if [ "$with_service" -eq 1 ]; then
  services="<standard_session_servicedirs/>"
else
  mkdir -p "$run_dir/services"
  services="<servicedir>$run_dir/services</servicedir>"
fi
cat >"$run_dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$run_dir</listen>
  <auth>EXTERNAL</auth>
  $services
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
</busconfig>
EOF
set +e
dbus-run-session --config-file="$run_dir/bus.conf" -- "$@"
rc=$?
set -e
exit $rc
