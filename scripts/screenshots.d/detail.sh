# The meeting detail's five pages. Every page with the sample meetings (and a long complete
# meeting, a recording one with live segments and notes, one being enhanced) from the
# detail_scenes tool; then the running app: the empty detail, a meeting started with Ctrl+R shows its recording
# page, and Ctrl+Shift+R takes it to its ended page.
scenes_detail() {  # theme, lower-case theme
  local theme="$1" lower="$2" scenes="$build/tests/views/detail/detail_scenes"
  if [ -x "$scenes" ]; then
    XDG_CONFIG_HOME="$work/scenes-config" XDG_DATA_HOME="$work/scenes-data" QT_QPA_PLATFORM=xcb \
      "$scenes" "$theme" "$out" >"$work/detail-scenes.log" 2>&1 || echo "detail_scenes failed" >&2
  else
    echo "build detail_scenes for the page scenes" >&2
  fi

  fresh_profile "$theme" "audioSource=micOnly"
  start_app
  import -window "$main" "$out/detail-app-placeholder-$lower.png"
  xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+r
  sleep 3
  import -window "$main" "$out/detail-app-recording-$lower.png"
  xdotool key --clearmodifiers ctrl+shift+r
  sleep 3
  import -window "$main" "$out/detail-app-ended-$lower.png"
  stop_app
}
