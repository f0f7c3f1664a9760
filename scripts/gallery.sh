#!/usr/bin/env bash
# The README's gallery, made from the end-to-end road's own step pictures: runs the road (the
# meeting scenario, light theme) and copies the main steps into docs/screenshots/.
# Usage: scripts/gallery.sh [build dir]. The app must be built (target lirra-notes); the road's
# tools are those of scripts/install-deps.sh. scripts/screenshots.sh stays the way to picture
# each area in both themes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
app="$build/src/app/lirra-notes"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
artefacts="$build/e2e-gallery"
out="$here/docs/screenshots"

set +e
/usr/bin/python3 "$here/tests/e2e/road.py" "$app" "$artefacts" meeting
status=$?
set -e
if [ "$status" -ne 0 ]; then
  echo "the road did not pass (status $status): the gallery is left as it was" >&2
  exit "$status"
fi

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
mkdir -p "$out"
for pair in "${steps[@]}"; do
  from="$artefacts/${pair%%:*}.png"
  [ -f "$from" ] || { echo "the road took no picture ${pair%%:*}" >&2; exit 1; }
  cp "$from" "$out/${pair#*:}.png"
done
echo "gallery pictures in $out"
