# The first-run onboarding on a fresh profile (no hasCompletedOnboarding): every step, first
# with no language-model server listening and then with one on loopback that serves the model;
# the keyboard focus; a low window; the devices step where no calendar service is installed; and
# the line a start as root shows above the sheet.
# Sourced by scripts/screenshots.sh.

# A loopback stand-in for the model server: answers the model list with the configured model.
onboarding_model_server() {  # port
  python3 - "$1" <<'PY' >/dev/null 2>&1 &
import http.server, json, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps({"object": "list", "data": [{"id": "llama3.2:3b", "object": "model"}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
PY
  onboarding_server_pid=$!
}

# Clicks a point of the onboarding sheet, given from the sheet's bottom centre (the sheet is
# 560 by at most 640, centred in the main window).
onboarding_click() {  # dy up from the sheet's bottom, [dx right of its centre]
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local sheet_h=$(( HEIGHT - 80 < 640 ? HEIGHT - 80 : 640 ))
  local bottom=$(( Y + (HEIGHT + sheet_h) / 2 ))
  xdotool mousemove $((X + WIDTH / 2 + ${2:-0})) $((bottom - $1)) sleep 0.3 click 1
  sleep 1.2
}

# A fresh profile that has not done the onboarding yet.
onboarding_profile() {  # theme [settings lines...]
  fresh_profile "$@"
  sed -i '/^hasCompletedOnboarding=/d' "$work/config/com.taldrix.lirra-notes/lirra-notes.conf"
}

onboarding_walk() {  # theme lower suffix
  local theme="$1" lower="$2" suffix="$3"
  onboarding_profile "$theme"
  start_app
  [ "$suffix" = "noserver" ] && import -window "$main" "$out/onboarding-1-welcome-$lower.png"
  # The primary button sits above "Skip for now": 32 margin, the skip line, 16, half the button.
  onboarding_click 86
  sleep 1
  import -window "$main" "$out/onboarding-2-model-$suffix-$lower.png"
  if [ "$suffix" = "noserver" ]; then
    # The keyboard's focus on the page's first button, drawn around it.
    xdotool windowfocus "$main" 2>/dev/null || true
    xdotool key --clearmodifiers Tab
    sleep 0.5
    import -window "$main" "$out/onboarding-2-model-noserver-focus-$lower.png"
    # Without the server the step still goes on: the devices and the calendars.
    onboarding_click 86
    import -window "$main" "$out/onboarding-3-devices-noserver-$lower.png"
  fi
  if [ "$suffix" = "served" ]; then
    onboarding_click 86
    # The devices a recording takes in, from the private sound server; then without a
    # microphone (its default input made an output's monitor), which the page says; and the
    # same in a low window, where the page scrolls.
    import -window "$main" "$out/onboarding-3-devices-$lower.png"
    pactl set-default-source speakers.monitor >/dev/null 2>&1 || true
    sleep 1.5
    import -window "$main" "$out/onboarding-3-devices-nomic-$lower.png"
    xdotool windowsize "$main" 1100 560 2>/dev/null || true
    sleep 1
    import -window "$main" "$out/onboarding-3-devices-nomic-low-$lower.png"
    xdotool windowsize "$main" 1100 750 2>/dev/null || true
    sleep 1
    pactl set-default-source mic >/dev/null 2>&1 || true
    sleep 1
    onboarding_click 86
    import -window "$main" "$out/onboarding-4-ready-$lower.png"
    # The download pressed by the keyboard: the button goes, and the focus is seen on what
    # replaces it (Cancel, or Try Again once the download has failed).
    xdotool windowfocus "$main" 2>/dev/null || true
    xdotool key --clearmodifiers Tab
    sleep 0.5
    import -window "$main" "$out/onboarding-4-ready-focus-download-$lower.png"
    xdotool key --clearmodifiers space
    sleep 2
    import -window "$main" "$out/onboarding-4-ready-focus-after-download-$lower.png"
  fi
  stop_app
}

# Started as root outside the tests, the app shows its warning line above the window's content;
# the sheet sits below it. (The copy's applications-menu offer is marked as answered.)
onboarding_root() {  # theme lower
  local theme="$1" lower="$2"
  [ "$(id -u)" = 0 ] || return 0
  onboarding_profile "$theme" "[applicationsMenuOffer]" "askedLocations=$(readlink -f "$app")"
  local automated="${LIRRA_AUTOMATED_RUN-}" was_set="${LIRRA_AUTOMATED_RUN+yes}"
  unset LIRRA_AUTOMATED_RUN
  start_app
  [ "$was_set" = yes ] && export LIRRA_AUTOMATED_RUN="$automated"
  import -window "$main" "$out/onboarding-root-$lower.png"
  stop_app
}

# The devices step on a session bus that can start no calendar service: the calendar row says
# what calendar events need (settings_bus_without_services, from settings.sh).
onboarding_no_calendar_service() {  # theme lower
  local theme="$1" lower="$2" bus
  bus="$(settings_bus_without_services)"
  onboarding_profile "$theme"
  DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)" LIRRA_LLM_ENDPOINT="http://127.0.0.1:9/v1" start_app
  onboarding_click 86
  sleep 1
  onboarding_click 86
  sleep 1
  import -window "$main" "$out/onboarding-3-devices-no-calendar-service-$lower.png"
  stop_app
  kill "$(echo "$bus" | sed -n 2p)" 2>/dev/null || true
}

scenes_onboarding() {  # theme lower
  local theme="$1" lower="$2"
  LIRRA_LLM_ENDPOINT="http://127.0.0.1:9/v1" onboarding_walk "$theme" "$lower" "noserver"
  local port=$(( 20000 + RANDOM % 20000 ))
  onboarding_model_server "$port"
  # Listening before the app's first probe.
  for _ in $(seq 50); do
    curl -s "http://127.0.0.1:$port/v1/models" >/dev/null 2>&1 && break
    sleep 0.1
  done
  LIRRA_LLM_ENDPOINT="http://127.0.0.1:$port/v1" onboarding_walk "$theme" "$lower" "served"
  kill "$onboarding_server_pid" 2>/dev/null || true
  onboarding_root "$theme" "$lower"
  onboarding_no_calendar_service "$theme" "$lower"
}
