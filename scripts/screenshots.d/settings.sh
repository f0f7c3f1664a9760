# The settings window opened from the main window's Edit menu key (Ctrl+,): its top, then
# scrolled to the Updates, Appearance and About cards, and an Appearance button reached by the
# keyboard; and its top where no calendar service is installed (a session bus that can start none).

# A session bus of its own that can start no service; prints its address, then its process id.
settings_bus_without_services() {
  mkdir -p "$work/noservices/services"
  cat > "$work/noservices/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work/noservices</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/noservices/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
  dbus-daemon --config-file="$work/noservices/bus.conf" --fork --print-address=1 --print-pid=1
}

settings_open() {  # -> $settings
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+comma
  settings="$(wait_window "Lirra Notes Settings")" || return 1
  local tall=$((screen_height > 960 ? 880 : screen_height - 40))
  xdotool windowsize "$settings" 620 "$tall"
  xdotool windowmove "$settings" 0 20
  sleep 1.5
}

scenes_settings() {
  local theme="$1" lower="$2" settings
  fresh_profile "$theme"
  start_app
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+comma
  if settings="$(wait_window "Lirra Notes Settings")"; then
    # Tall, within the screen: no window manager keeps it there.
    local tall=$((screen_height > 960 ? 880 : screen_height - 40))
    xdotool windowsize "$settings" 620 "$tall"
    xdotool windowmove "$settings" 0 20
    sleep 1.5
    import -window "$settings" "$out/settings-top-$lower.png"
    eval "$(xdotool getwindowgeometry --shell "$settings")"
    xdotool mousemove $((X + 300)) $((Y + 400))
    for _ in $(seq 40); do xdotool click 5; done
    sleep 1
    import -window "$settings" "$out/settings-bottom-$lower.png"
    # Backwards from the end by the keyboard: the links, then the Appearance buttons, each
    # with its focus ring.
    xdotool windowfocus "$settings" 2>/dev/null || true
    xdotool key --clearmodifiers shift+Tab shift+Tab shift+Tab
    sleep 0.5
    import -window "$settings" "$out/settings-focus-appearance-$lower.png"
    xdotool windowunmap "$settings" 2>/dev/null || true
  fi
  stop_app

  local bus
  bus="$(settings_bus_without_services)"
  fresh_profile "$theme"
  DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)" start_app
  if settings_open; then
    import -window "$settings" "$out/settings-no-calendar-service-$lower.png"
    xdotool windowunmap "$settings" 2>/dev/null || true
  fi
  stop_app
  kill "$(echo "$bus" | sed -n 2p)" 2>/dev/null || true
}
