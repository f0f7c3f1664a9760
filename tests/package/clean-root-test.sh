#!/usr/bin/env bash
# The package on a clean Debian 12, as a new user gets it: a minimal root made with debootstrap
# from the package mirror, the .deb installed there with apt-get (its dependencies alone must
# bring everything the app uses, the libraries it opens on first use included), then a fresh
# user's quick meeting: the installed app started under Xvfb with a PulseAudio daemon and a
# session bus of its own (installed in the root for this test only, never as the package's
# dependencies), Ctrl+R, a sentence spoken into the microphone, Ctrl+Shift+R; the meeting is
# stored ended with its recording and the sentence in its transcript, and the app starts again
# with it. PocketSphinx recognises with a grammar of that sentence, so its words are exact.
#   tests/package/clean-root-test.sh <the .deb> <work folder>   (as root)
# Exit status 0: recorded and transcribed; 1: not; 77: this machine cannot make the root
# (no debootstrap, or no private mount namespace for the root's /proc and /dev).
# LIRRA_DEBIAN_MIRROR names the mirror (default http://deb.debian.org/debian).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
deb="$(realpath "$1")"
work="$(realpath -m "$2")"
mirror="${LIRRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
root="$work/root"
sentence="the budget review starts next week"

command -v debootstrap >/dev/null || { echo "skipped: no debootstrap"; exit 77; }
unshare -m --propagation private true 2>/dev/null || { echo "skipped: no private mount namespace"; exit 77; }
mkdir -p "$work"
began=$SECONDS

# What the test brings in: the package, the speech and its grammar, the sound server's set-up
# (the tests' own), and the run as the new user.
stage="$work/stage"
mkdir -p "$stage"
cp "$deb" "$stage/"
espeak-ng -v en-us -w "$work/spoken.wav" "$sentence"
sox "$work/spoken.wav" -r 16000 -c 1 -b 16 "$stage/speech.wav"
printf '#JSGF V1.0;\ngrammar clean;\npublic <sentence> = %s;\n' "$sentence" >"$stage/speech.jsgf"
cp "$here/scripts/test-pulse.pa" "$stage/pulse.pa"
cat >"$stage/run.sh" <<'RUN'
#!/bin/bash
# In the clean root, as the new user: every wait has a deadline; what happened goes to out/.
set -u
out="$HOME/out"
mkdir -p "$out"
export XDG_RUNTIME_DIR="$HOME/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait' EXIT
wait_for() {  # seconds, command...: true once the command succeeds within the time
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.2; done
}
# -noreset: the first start quitting leaves the server without clients; it must stay for the second.
Xvfb -displayfd 3 -noreset -screen 0 1400x900x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 30 grep -q . "$out/display" || { echo "no X server"; exit 1; }
export DISPLAY=":$(head -n 1 "$out/display")"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus-pid" >/dev/null 2>&1
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$out/bus")"
pids+=("$(head -n 1 "$out/bus-pid")")
printf 'enable-shm = no\nautospawn = no\n' >"$HOME/pulse-client.conf"
export PULSE_CLIENTCONFIG="$HOME/pulse-client.conf"
pulseaudio -n -F "$HOME/pulse.pa" --exit-idle-time=-1 --daemonize=no --disable-shm=yes --system=false \
  --log-target=file:"$out/pulse.log" >/dev/null 2>&1 &
pids+=($!)
wait_for 30 pactl info || { echo "no sound server"; exit 1; }
mkdir -p "$HOME/.config/com.taldrix.lirra-notes"
printf '[General]\nhasCompletedOnboarding=true\n' >"$HOME/.config/com.taldrix.lirra-notes/lirra-notes.conf"
db="$HOME/.local/share/com.taldrix.lirra-notes/lirra.sqlite3"
# Whole outputs are read (sed, grep without -q): a reader that stops early would end the writer
# with SIGPIPE, which pipefail turns into a failure.
main_window() { xdotool search --onlyvisible --pid "$1" --name '^Lirra Notes$' 2>/dev/null | sed -n 1p; }
has_window() { [ -n "$(main_window "$1")" ]; }
app_records() { pactl list source-outputs 2>/dev/null | grep "application.process.id = \"$1\"" >/dev/null; }
stored() { [ "$(sqlite3 "$db" "SELECT COUNT(*) FROM meetings m JOIN transcripts t ON t.meeting_id = m.id
                                WHERE m.title LIKE 'Meeting at %' AND m.status = 'completed'" 2>/dev/null)" = 1 ]; }

LIRRA_SPHINX_GRAMMAR="$HOME/speech.jsgf" lirra-notes >"$out/app.log" 2>&1 &
app=$!
pids+=($app)
wait_for 60 has_window "$app"
window="$(main_window "$app")"
[ -n "$window" ] || { echo "the app showed no main window"; exit 1; }
# No window manager: the window takes the keyboard focus itself (Qt counts it active then).
focus() { timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1; }
focus || { echo "the main window did not take the focus"; exit 1; }
xdotool key --clearmodifiers ctrl+r
wait_for 60 app_records "$app" || { echo "the app did not start recording the microphone"; exit 1; }
paplay -d micfeed "$HOME/speech.wav"
focus
xdotool key --clearmodifiers ctrl+shift+r
wait_for 60 stored || echo "no ended meeting with a transcript was stored"
kill -0 "$app" 2>/dev/null && echo "running after the meeting" || echo "the app ended during the meeting"
kill "$app"; wait "$app" 2>/dev/null
sqlite3 -separator ' | ' "$db" "SELECT 'meeting', m.status, m.audio_file_path, t.segments FROM meetings m
                                LEFT JOIN transcripts t ON t.meeting_id = m.id WHERE m.title LIKE 'Meeting at %'"
# Opened again: the app starts with the meeting it keeps.
lirra-notes >"$out/app-again.log" 2>&1 &
app=$!
pids+=($app)
wait_for 60 has_window "$app" && echo "started again" || echo "the app did not start again"
RUN

export LIRRA_CLEAN_ROOT="$root" LIRRA_CLEAN_STAGE="$stage" LIRRA_CLEAN_MIRROR="$mirror"
set +e
# Everything mounted, debootstrap's own mounts included, is in this namespace only and ends
# with it.
unshare -m --propagation private bash -s >"$work/root-run.log" 2>&1 <<'NAMESPACE'
set -euo pipefail
root="$LIRRA_CLEAN_ROOT"
stage="$LIRRA_CLEAN_STAGE"
started=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$LIRRA_CLEAN_MIRROR"
echo "== the clean root made in $((SECONDS - started)) s"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sys "$root/sys"
cp /etc/resolv.conf "$root/etc/resolv.conf"
package="$(basename "$stage"/*.deb)"
cp "$stage/$package" "$root/root/"
export DEBIAN_FRONTEND=noninteractive
chroot "$root" apt-get update -q
started=$SECONDS
chroot "$root" apt-get install -y -q --no-install-recommends "/root/$package"
echo "== the package installed in $((SECONDS - started)) s"
# For this test only: the screen, the sound server, the session bus, the key presses, sqlite3.
started=$SECONDS
chroot "$root" apt-get install -y -q --no-install-recommends xvfb pulseaudio pulseaudio-utils xdotool dbus sqlite3
echo "== the test's tools installed in $((SECONDS - started)) s"
chroot "$root" useradd -m tester
cp "$stage/speech.wav" "$stage/speech.jsgf" "$stage/pulse.pa" "$stage/run.sh" "$root/home/tester/"
chroot "$root" chown tester:tester /home/tester/speech.wav /home/tester/speech.jsgf /home/tester/pulse.pa /home/tester/run.sh
started=$SECONDS
chroot --userspec=tester:tester "$root" /usr/bin/env -i HOME=/home/tester PATH=/usr/bin:/bin \
  LIRRA_PACKAGE_TEST_MARK="${LIRRA_PACKAGE_TEST_MARK:-}" bash /home/tester/run.sh
echo "== the meeting recorded in $((SECONDS - started)) s"
NAMESPACE
status=$?
set -e
grep -E '^(== |meeting |running|the app|started again|no )' "$work/root-run.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 30 "$work/root-run.log"
  echo "the run in the clean root failed (status $status)"
  exit 1
fi
echo "clean root: $((SECONDS - began)) s in all"

# What the new user's meeting left: ended, its recording as long as the speech, the sentence in
# its transcript, and no end of the app for want of a library.
failed=0
expect() { if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }
line="$(grep '^meeting ' "$work/root-run.log" || true)"
IFS='|' read -r _ status_field path segments <<<"$line"
path="$(echo "$path" | xargs)"
expect "the app runs on after the meeting" grep -q '^running after the meeting' "$work/root-run.log"
expect "the meeting is stored ended" test "$(echo "$status_field" | xargs)" = completed
recording="$root$path"
spoken="$(soxi -D "$stage/speech.wav")"
duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording" 2>/dev/null || echo 0)"
echo "recording: $duration s for $spoken s of speech"
expect "its recording holds the speech" python3 -c "import sys; sys.exit(0 if float('$duration') >= float('$spoken') - 0.5 else 1)"
expect "its transcript holds the sentence" grep -qF "\"text\":\"$sentence\"" <<<"$segments"
expect "the app starts again" grep -q '^started again' "$work/root-run.log"
expect "no library it opens was missing" bash -c "! grep -h 'cannot be opened\|cannot go on' '$root'/home/tester/out/app*.log"
exit "$failed"
