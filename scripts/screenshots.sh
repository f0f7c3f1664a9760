#!/usr/bin/env bash
# Screenshots of the running app under Xvfb with a tray host (trayer): the main window in the
# light and the dark theme, the tray popover, the settings window opened from it, and the popover
# and main window while a meeting records (on the tests' private PulseAudio daemon).
# Usage: scripts/screenshots.sh [build dir] [output dir]. Needs: xvfb, trayer, xdotool, imagemagick.
# LIRRA_SCREEN_SIZE sets the screen (default 1400x900; for example 1280x720 or 800x1280).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# Recording needs a sound server: run inside the tests' private one.
if [ -z "${LIRRA_TEST_ENV_INNER:-}" ]; then
  exec bash "$here/scripts/test-env.sh" bash "$0" "$@"
fi
build="${1:-$here/build}"
out="${2:-$here/screenshots}"
app="$build/src/app/lirra-notes"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
for tool in Xvfb trayer xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$out"

display=":$((90 + RANDOM % 9))"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

screen="${LIRRA_SCREEN_SIZE:-1400x900}"
screen_width="${screen%%x*}"
screen_height="${screen##*x}"
Xvfb "$display" -noreset -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  --tint 0x303030 >/dev/null 2>&1 &
pids+=($!)
sleep 1

wait_window() {  # name -> window id
  for _ in $(seq 100); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

# The tray icon is the app's small window docked in the trayer: click it until the popover
# (the app's 280-wide window) shows. Sets $popover.
open_popover() {
  local app_pid="$1" tray="" w
  for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && tray="$w"
  done
  [ -n "$tray" ] || { echo "no tray icon" >&2; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  # The first click on a freshly docked icon may go to the tray host: retry until it opens.
  local tx=$((X + WIDTH / 2)) ty=$((Y + HEIGHT / 2))
  popover=""
  for _ in 1 2 3 4; do
    xdotool mousemove "$tx" "$ty" sleep 0.3 click 1
    sleep 1
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "$WIDTH" -eq 280 ] && popover="$w"
    done
    [ -n "$popover" ] && break
  done
}

shoot_popover() {  # file name: the top right corner of the screen, tray and popover
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "520x420+$((screen_width > 520 ? screen_width - 520 : 0))+0" +repage "$out/$1"
}

# A fresh profile: empty data folder, onboarding done, the given theme ("Light"/"Dark").
# Extra settings lines (key=value) may follow the theme.
fresh_profile() {
  local theme="$1"; shift
  rm -rf "$work/config" "$work/data"
  mkdir -p "$work/config/com.taldrix.lirra-notes" "$work/data"
  { printf '[General]\nhasCompletedOnboarding=true\nthemePreference=%s\n' "$theme"
    for line in "$@"; do printf '%s\n' "$line"; done
  } > "$work/config/com.taldrix.lirra-notes/lirra-notes.conf"
}

# Starts the app on the current profile; sets $app_pid and $main (the main window's id).
start_app() {
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  main="$(wait_window "Lirra Notes")"
  sleep 1.5
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

run_theme() {  # theme -> screenshots of this theme
  local theme="$1" lower
  lower="$(echo "$theme" | tr '[:upper:]' '[:lower:]')"
  fresh_profile "$theme"
  start_app
  import -window "$main" "$out/main-$lower.png"

  open_popover "$app_pid"
  shoot_popover "popover-$lower.png"
  # "Settings…" opens the settings window.
  if [ -n "$popover" ]; then
    eval "$(xdotool getwindowgeometry --shell "$popover")"
    xdotool mousemove $((X + 60)) $((Y + HEIGHT - 45)) sleep 0.3 click 1
  fi
  local settings
  if settings="$(wait_window "Lirra Notes Settings")"; then
    sleep 1
    import -window "$settings" "$out/settings-$lower.png"
    # No window manager stacks windows here: take the settings window off the screen so the
    # main window is seen whole.
    xdotool windowunmap "$settings" 2>/dev/null || true
  fi

  # A meeting started from the main window (Ctrl+R) on the private sound server: the popover
  # then shows its title, the recording dot, the clock and the controls.
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+r
  sleep 4
  import -window "$main" "$out/main-recording-$lower.png"
  open_popover "$app_pid"
  shoot_popover "popover-recording-$lower.png"
  stop_app
}

# Each view area adds its own scenes in scripts/screenshots.d/<area>.sh, as a function
# scenes_<area> that takes the theme ("Light"/"Dark") and its lower-case name and uses
# fresh_profile, start_app, stop_app, wait_window, open_popover and shoot_popover.
# LIRRA_SCREENSHOTS_ONLY=<area> runs only that area's scenes.
for hook in "$here"/scripts/screenshots.d/*.sh; do
  [ -f "$hook" ] && source "$hook"
done
for theme in Light Dark; do
  lower="$(echo "$theme" | tr '[:upper:]' '[:lower:]')"
  [ -z "${LIRRA_SCREENSHOTS_ONLY:-}" ] && run_theme "$theme"
  for fn in $(declare -F | awk '{print $3}' | grep '^scenes_' || true); do
    [ -n "${LIRRA_SCREENSHOTS_ONLY:-}" ] && [ "$fn" != "scenes_${LIRRA_SCREENSHOTS_ONLY}" ] && continue
    "$fn" "$theme" "$lower"
  done
done
echo "screenshots in $out:"
ls -1 "$out"
