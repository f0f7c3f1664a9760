#!/usr/bin/env bash
# The README's gallery, made from the end-to-end road's own step pictures: runs the road's meeting
# scenario in the light theme and again in the dark one, and copies the main steps into
# docs/screenshots/ (light) and docs/screenshots/dark/, on a 1280x720 screen (a common laptop's,
# where the main window must fit; LIRRA_SCREEN_SIZE picks another).
# Usage: scripts/gallery.sh [build dir]. The app must be built (target lirra-notes); the road's
# tools are those of scripts/install-deps.sh. scripts/screenshots.sh stays the way to picture
# each area in both themes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
app="$build/src/app/lirra-notes"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }

# Road step -> gallery picture, in the README's order.
steps=(
  "calendar-event:meeting-list"
  "new-meeting-sheet:new-meeting-sheet"
  "live-transcript:recording-live-transcript"
  "paused:floating-panel"
  "ended:meeting-ended"
  "complete:enhanced-note"
  "notes-search:notes-library"
  "onboarding-welcome:onboarding-welcome"
  "settings:settings"
)

# Both roads first: the gallery changes only when both passed, so its two halves always show
# the same app.
for theme in Light Dark; do
  artefacts="$build/e2e-gallery-$theme"
  set +e
  LIRRA_SCREEN_SIZE="${LIRRA_SCREEN_SIZE:-1280x720}" LIRRA_ROAD_THEME="$theme" /usr/bin/python3 "$here/tests/e2e/road.py" "$app" "$artefacts" meeting
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    echo "the road did not pass in the $theme theme (status $status): the gallery is left as it was" >&2
    exit "$status"
  fi
  for pair in "${steps[@]}"; do
    [ -f "$artefacts/${pair%%:*}.png" ] || { echo "the $theme road took no picture ${pair%%:*}" >&2; exit 1; }
  done
done

for theme in Light Dark; do
  artefacts="$build/e2e-gallery-$theme"
  out="$here/docs/screenshots"
  [ "$theme" = Dark ] && out="$out/dark"
  mkdir -p "$out"
  for pair in "${steps[@]}"; do
    cp "$artefacts/${pair%%:*}.png" "$out/${pair#*:}.png"
  done
  echo "gallery pictures ($theme) in $out"
done
