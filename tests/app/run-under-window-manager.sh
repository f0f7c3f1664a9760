#!/usr/bin/env bash
# Runs a program on an X server of its own (Xvfb, a 1600x1000 screen) under a real window
# manager (openbox), as a desktop user has it: where windows open and how big they are is then
# what a window manager makes of the app's requests. Without Xvfb or openbox the program runs
# as it is, and its window-manager cases skip themselves.
#   tests/app/run-under-window-manager.sh <program> [args...]
set -euo pipefail
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v openbox >/dev/null 2>&1; then
  exec "$@"
fi
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
# The window manager is up once it has claimed the screen.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
export QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
set +e
"$@"
rc=$?
set -e
exit $rc
