# The settings window opened from the main window's Edit menu key (Ctrl+,): its top, then
# scrolled to the Updates, Appearance and About cards, and an Appearance button reached by the
# keyboard.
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
}
