# The recording views. From the recording_scenes tool: the toolbar over the live transcript
# (listening, the other side's lines before their speakers are known, then speaker labels,
# unfinished text and the interrupted banner, then paused), and
# the badges, dot, trust card and floating panel content. Then the running app recording on the
# private sound server with the floating panel switched on, hearing synthetic speech on the
# microphone and on the system audio: the panel over the main window; the main window once the
# first speaker labelling pass (30 s) has run; the panel dragged down by its background and
# paused from its own button (it stays there), and gone after its stop button.
# The top half of the screen's side where the panel is ($panel_side, set from its first place).
recording_shoot_panel() {  # file name
  import -window root "$work/root.png"
  convert "$work/root.png" -crop "700x300+${panel_side}+0" +repage "$out/$1"
}

scenes_recording() {  # theme, lower-case theme
  local theme="$1" lower="$2" scenes="$build/tests/views/recording/recording_scenes"
  if [ -x "$scenes" ]; then
    XDG_CONFIG_HOME="$work/scenes-config" XDG_DATA_HOME="$work/scenes-data" QT_QPA_PLATFORM=xcb \
      "$scenes" "$theme" "$out" >"$work/recording-scenes.log" 2>&1 || echo "recording_scenes failed" >&2
  else
    echo "build recording_scenes for the view scenes" >&2
  fi

  # Two voices: one for the microphone, one for the far side of the call.
  if command -v espeak-ng >/dev/null && command -v sox >/dev/null; then
    espeak-ng -v en-us -s 150 -p 35 -w "$work/near-raw.wav" \
      "Good morning everyone. Let us look at the numbers for the third quarter. The new release went out on time." \
      && sox "$work/near-raw.wav" -r 16000 -c 1 -b 16 "$work/near.wav"
    espeak-ng -v en-us+f3 -s 150 -p 70 -w "$work/far-raw.wav" \
      "Thanks. I have a question about the installer for the older machines. Did anyone try it this week?" \
      && sox "$work/far-raw.wav" -r 16000 -c 1 -b 16 "$work/far.wav"
  fi
  fresh_profile "$theme" "audioSource=systemAndMic" "showFloatingIndicator=true"
  start_app
  # The main window moved under the panel's corner, so that the panel floats over it (the tray
  # sits at the top right here, so the panel keeps clear of its popover at the top left).
  xdotool windowmove "$main" 0 40 2>/dev/null || true
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+r
  local panel=""
  for _ in $(seq 50); do
    panel="$(xdotool search --onlyvisible --name '^Lirra Notes Recording$' 2>/dev/null | head -1 || true)"
    [ -n "$panel" ] && break
    sleep 0.1
  done
  if [ -z "$panel" ]; then
    echo "the floating panel did not show" >&2
    stop_app
    return 0
  fi
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  panel_side=$(( X < 700 ? 0 : 700 ))
  [ -f "$work/near.wav" ] && paplay -d micfeed "$work/near.wav" >/dev/null 2>&1 &
  sleep 1
  [ -f "$work/far.wav" ] && paplay -d speakers "$work/far.wav" >/dev/null 2>&1 &
  sleep 3
  recording_shoot_panel "recording-floating-$lower.png"
  sleep 9
  [ -f "$work/far.wav" ] && paplay -d speakers "$work/far.wav" >/dev/null 2>&1 &
  # The first labelling pass runs 30 s after the start.
  sleep 24
  import -window root "$out/recording-app-$lower.png"
  # Dragged by its background (no window manager here: the panel follows the pointer itself).
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  # Towards the middle of the screen: 50 to the side, 120 down.
  local dx=$(( panel_side == 0 ? 50 : -50 ))
  xdotool mousemove $((X + 150)) $((Y + 22)) sleep 0.2 mousedown 1 sleep 0.1 \
    mousemove $((X + 150 + dx / 5)) $((Y + 40)) sleep 0.1 mousemove $((X + 150 + dx)) $((Y + 142)) sleep 0.2 mouseup 1
  sleep 0.5
  # Its pause button (the first round button, 64 from its right edge): it stays where it was put.
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  xdotool mousemove $((X + WIDTH - 16 - 24 - 8 - 12)) $((Y + HEIGHT / 2)) sleep 0.2 click 1
  sleep 1.5
  recording_shoot_panel "recording-floating-paused-$lower.png"
  # Its stop button: the panel goes.
  xdotool mousemove $((X + WIDTH - 16 - 12)) $((Y + HEIGHT / 2)) sleep 0.2 click 1
  sleep 2
  recording_shoot_panel "recording-floating-stopped-$lower.png"
  stop_app
}
