# Meeting list scenes: the list with the sample meetings and one of today's calendar events,
# a search with no match, the delete confirmation, the new-meeting sheet, meetings planned for
# later days, many of today's events with long titles and long attendee lists, a calendar that
# does not answer beside two that do, and the empty state.
# Sourced by scripts/screenshots.sh.

# A local calendar with one event later today, for the calendar server of this private bus
# (its services read the bus's own XDG folders, not the app's profile).
meetings_seed_calendar() {
  local uid="lirra-screenshots" config="${XDG_CONFIG_HOME:-$HOME/.config}" data="${XDG_DATA_HOME:-$HOME/.local/share}"
  mkdir -p "$config/evolution/sources" "$data/evolution/calendar/$uid"
  printf '[Data Source]\nDisplayName=Work\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n' \
    > "$config/evolution/sources/$uid.source"
  local start end
  start="$(date -u -d '+1 hour' +%Y%m%dT%H0000Z)"
  end="$(date -u -d '+1 hour 30 minutes' +%Y%m%dT%H3000Z)"
  cat > "$data/evolution/calendar/$uid/calendar.ics" <<ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Lirra screenshots//EN
BEGIN:VEVENT
UID:lirra-screenshots-event
DTSTAMP:20260101T000000Z
DTSTART:$start
DTEND:$end
SUMMARY:Design review with Acme
ATTENDEE;CN=Ana Ruiz:mailto:ana@example.org
ATTENDEE;CN=Ben Okafor:mailto:ben@example.org
END:VEVENT
END:VCALENDAR
ICS
}

# A second local calendar with many events in the next hours: the longest title the app keeps
# (and a far longer one, which it cuts), 2,000 attendees, an event every 2 minutes and a
# meeting every quarter of an hour, so that the upcoming list fills its half of the column.
meetings_seed_busy_calendar() {
  local uid="lirra-screenshots-busy" config="${XDG_CONFIG_HOME:-$HOME/.config}" data="${XDG_DATA_HOME:-$HOME/.local/share}"
  mkdir -p "$config/evolution/sources" "$data/evolution/calendar/$uid"
  printf '[Data Source]\nDisplayName=Busy\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n' \
    > "$config/evolution/sources/$uid.source"
  local ics="$data/evolution/calendar/$uid/calendar.ics" start i long crowd
  start="$(date -u -d '+10 minutes' +%Y%m%dT%H%M00Z)"
  long="$(printf 'Quarterly business review with the procurement, legal and security teams %.0s' $(seq 40))"
  crowd=""
  for i in $(seq 2000); do crowd+="ATTENDEE;CN=Maximiliane Hohenzollern-Sigmaringen $i:mailto:guest$i@example.org"$'\r\n'; done
  {
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lirra screenshots//EN\r\n'
    printf 'BEGIN:VEVENT\r\nUID:busy-long-title\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%s\r\nDURATION:PT45M\r\nSUMMARY:%s\r\n%sEND:VEVENT\r\n' \
      "$start" "$long" "$crowd"
    printf 'BEGIN:VEVENT\r\nUID:busy-every-2-minutes\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%s\r\nDURATION:PT1M\r\nRRULE:FREQ=MINUTELY;INTERVAL=2\r\nSUMMARY:Every two minutes\r\nEND:VEVENT\r\n' \
      "$(date -u -d 'today 00:00' +%Y%m%dT%H%M00Z)"
    for i in $(seq 24); do
      printf 'BEGIN:VEVENT\r\nUID:busy-%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%s\r\nDURATION:PT15M\r\nSUMMARY:Customer call %s\r\nATTENDEE;CN=Ana Ruiz:mailto:ana@example.org\r\nEND:VEVENT\r\n' \
        "$i" "$(date -u -d "+$((15 * i)) minutes" +%Y%m%dT%H%M00Z)" "$i"
    done
    printf 'END:VCALENDAR\r\n'
  } > "$ics"
}

# Three local calendars: "Work" with a meeting in an hour, "Invitations" with an event a minute
# from now that carries the meeting's UID, and "Family", whose one event repeats every second
# 2,147,483,647 times since 1970 (the calendar service works that out before it answers for it).
meetings_seed_silent_calendar() {
  local config="${XDG_CONFIG_HOME:-$HOME/.config}" data="${XDG_DATA_HOME:-$HOME/.local/share}" name uid
  for name in Work Invitations Family; do
    uid="lirra-screenshots-$(echo "$name" | tr '[:upper:]' '[:lower:]')"
    mkdir -p "$config/evolution/sources" "$data/evolution/calendar/$uid"
    printf '[Data Source]\nDisplayName=%s\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n' "$name" \
      > "$config/evolution/sources/$uid.source"
  done
  local start end soon
  start="$(date -u -d '+1 hour' +%Y%m%dT%H%M00Z)"
  end="$(date -u -d '+1 hour 30 minutes' +%Y%m%dT%H%M00Z)"
  soon="$(date -u -d '+1 minute' +%Y%m%dT%H%M00Z)"
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lirra screenshots//EN\r\nBEGIN:VEVENT\r\nUID:board-meeting\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%s\r\nDTEND:%s\r\nSUMMARY:Board meeting\r\nORGANIZER;CN=Ana Ruiz:mailto:ana@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    "$start" "$end" > "$data/evolution/calendar/lirra-screenshots-work/calendar.ics"
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lirra screenshots//EN\r\nBEGIN:VEVENT\r\nUID:board-meeting\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%s\r\nDURATION:PT30M\r\nSUMMARY:Board meeting moved - see new invitation\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    "$soon" > "$data/evolution/calendar/lirra-screenshots-invitations/calendar.ics"
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lirra screenshots//EN\r\nBEGIN:VEVENT\r\nUID:every-second\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\nRRULE:FREQ=SECONDLY;COUNT=2147483647\r\nSUMMARY:Ping\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    > "$data/evolution/calendar/lirra-screenshots-family/calendar.ics"
}

# Clicks at a point of the main window, in window coordinates.
meetings_click() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.2 click "${3:-1}"
}

scenes_meetings() {
  local theme="$1" lower="$2"
  meetings_seed_calendar

  fresh_profile "$theme"
  start_app
  sleep 3  # the calendar service starts on first use
  import -window "$main" "$out/meetings-list-$lower.png"

  # By the keyboard from the search field: Tab past the event's button to the second meeting,
  # then Down to the third, the ring on it.
  xdotool windowfocus "$main" 2>/dev/null || true
  meetings_click 340 194
  xdotool key --clearmodifiers Tab Tab Tab Down
  sleep 0.6
  import -window "$main" "$out/meetings-focus-tab-down-$lower.png"
  xdotool key --clearmodifiers Escape

  # A search that matches no title: the upcoming event stays, no date section.
  xdotool windowfocus "$main" 2>/dev/null || true
  meetings_click 340 194
  xdotool type --delay 30 "zzz"
  sleep 0.6
  import -window "$main" "$out/meetings-search-nomatch-$lower.png"
  xdotool key ctrl+a BackSpace
  sleep 0.4

  # The delete confirmation, from a card's context menu (a right click on "Yesterday"'s card).
  meetings_click 330 465 3
  sleep 0.6
  import -window "$main" "$out/meetings-context-menu-$lower.png"
  meetings_click 360 485
  sleep 0.6
  import -window "$main" "$out/meetings-delete-confirmation-$lower.png"
  xdotool key Escape
  sleep 0.3

  # The new-meeting sheet (Ctrl+N), with a title typed and recording on.
  xdotool key ctrl+n
  sleep 0.6
  xdotool type --delay 30 "Weekly sync"
  sleep 0.3
  import -window "$main" "$out/meetings-new-sheet-$lower.png"
  stop_app

  # Meetings planned for later days beside the samples: their own section above today's.
  local store="$work/data/com.taldrix.lirra-notes/lirra.sqlite3" tomorrow week
  tomorrow="$(date -d 'tomorrow 10:00' +%s)"
  week="$(date -d '+6 days 15:30' +%s)"
  if [ -f "$store" ] && command -v sqlite3 >/dev/null; then
    sqlite3 "$store" "INSERT INTO meetings (id, title, start_time, meeting_type, status, created_at, updated_at)
      VALUES ('6B1D0C5E-0000-4000-8000-000000000001', 'Quarterly planning', $week, 'Review', 'draft', $week, $week),
             ('6B1D0C5E-0000-4000-8000-000000000002', 'Interview: platform engineer', $tomorrow, 'Other', 'draft', $tomorrow, $tomorrow)"
    start_app
    sleep 3
    import -window "$main" "$out/meetings-scheduled-$lower.png"
    stop_app
  fi

  # Many events today, the longest title and 2,000 attendees among them: the upcoming list
  # takes half the column and scrolls; the meetings follow below. The calendar service of this
  # bus has read its calendars already: a bus of its own, whose services read the busy calendar.
  local busy="$work/busy" bus
  rm -rf "$busy"
  mkdir -p "$busy/config" "$busy/data" "$busy/cache"
  XDG_CONFIG_HOME="$busy/config" XDG_DATA_HOME="$busy/data" meetings_seed_busy_calendar
  bus="$(XDG_CONFIG_HOME="$busy/config" XDG_DATA_HOME="$busy/data" XDG_CACHE_HOME="$busy/cache" \
    dbus-daemon --session --fork --print-address=1 --print-pid=1)"
  fresh_profile "$theme" "welcomeBannerDismissed=true"
  DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)" start_app
  sleep 4
  import -window "$main" "$out/meetings-upcoming-many-$lower.png"
  stop_app
  kill "$(echo "$bus" | sed -n 2p)" 2>/dev/null || true

  # A calendar that does not answer ("Family") beside two that do: its quiet line after the
  # events, and each card names its calendar. On a bus of its own, ended with the scene.
  local silent="$work/silent"
  rm -rf "$silent"
  mkdir -p "$silent/config" "$silent/data" "$silent/cache"
  XDG_CONFIG_HOME="$silent/config" XDG_DATA_HOME="$silent/data" meetings_seed_silent_calendar
  bus="$(XDG_CONFIG_HOME="$silent/config" XDG_DATA_HOME="$silent/data" XDG_CACHE_HOME="$silent/cache" \
    dbus-daemon --session --fork --print-address=1 --print-pid=1)"
  fresh_profile "$theme" "welcomeBannerDismissed=true"
  DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)" start_app
  sleep 9  # the calendar service starts, and "Family" is given its few seconds
  import -window "$main" "$out/meetings-upcoming-silent-calendar-$lower.png"
  stop_app
  kill "$(echo "$bus" | sed -n 2p)" 2>/dev/null || true

  # The empty state: no meeting matches and no event (this start of the app reaches no
  # session bus, so no calendar).
  fresh_profile "$theme" "welcomeBannerDismissed=true"
  DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/lirra-screenshots" start_app
  xdotool windowfocus "$main" 2>/dev/null || true
  meetings_click 340 100
  xdotool type --delay 30 "no such meeting"
  sleep 0.6
  import -window "$main" "$out/meetings-empty-search-$lower.png"
  stop_app
}
