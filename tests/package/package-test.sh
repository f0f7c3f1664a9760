#!/usr/bin/env bash
# The app installed as a Linux user gets it: the Debian package installs, its desktop entry and
# metadata validate, the installed app starts and shows its main window (with no offer to add
# itself to the menu), and removing the package removes every file it installed. Then a copy
# that is not installed, in a folder whose name needs quoting, offers once to add itself to the
# applications menu, and the entry it writes validates and starts that copy.
#   tests/package/package-test.sh <build dir>   (as root; needs Xvfb, xdotool, gio)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$here/build}")"
app_id=com.taldrix.lirra-notes
passed=0
failed=0
work="$(mktemp -d /tmp/lirra-package-XXXXXX)"
source "$here/scripts/marked-processes.sh"
# Everything this test starts carries this mark, and so does what its private bus activates for
# the app (dconf writes into the bus's runtime folder): all of it ends before the folder goes.
export LIRRA_PACKAGE_TEST_MARK="$work"
pids=()
installed=0
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  end_marked LIRRA_PACKAGE_TEST_MARK "$work"
  if [ "$installed" = 1 ]; then dpkg -r lirra-notes >/dev/null 2>&1 || true; fi
  [ -n "${KEEP:-}" ] || remove_folder "$work"
}
# A clean-up never turns the test's own result into a failure.
trap 'cleanup || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

check() {  # description, command...
  local what="$1"; shift
  if "$@"; then
    echo "ok: $what"; passed=$((passed + 1))
  else
    echo "FAILED: $what"; failed=$((failed + 1))
  fi
}

deb="$(bash "$here/scripts/package.sh" "$build" | tail -1)"
[ -f "$deb" ] || { echo "no package was built" >&2; exit 1; }

# Xvfb picks a free display itself (a fixed or random number may be another run's server).
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Nothing from the caller's environment decides what the app does here.
unset XCTestBundlePath APPIMAGE

# A window of the given process whose width is at least $2 (the main window is 1000+ wide, the
# offer 440), within 30 s; prints its id.
wait_window() {  # pid min-width [max-width]
  local deadline=$((SECONDS + 30)) w
  while [ $SECONDS -lt $deadline ]; do
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      if [ "$WIDTH" -ge "$2" ] && [ "$WIDTH" -le "${3:-100000}" ]; then echo "$w"; return 0; fi
    done
    sleep 0.2
  done
  return 1
}

# The offer window (440 wide) of the given process, if one shows now.
offer_window() {  # pid
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -ge 300 ] && [ "$WIDTH" -le 600 ]; then echo "$w"; fi
  done
}

profile() {  # name -> prints a fresh private XDG environment as env assignments
  local p="$work/$1"
  mkdir -p "$p/config" "$p/data" "$p/runtime"
  chmod 700 "$p/runtime"
  echo "HOME=$p XDG_CONFIG_HOME=$p/config XDG_DATA_HOME=$p/data XDG_RUNTIME_DIR=$p/runtime"
}

# A session bus of the test's own, as a desktop session has one. Without it the app's libraries
# start a bus through the X server, and what that bus activates outlives the app.
env $(profile bus) dbus-daemon --session --fork --print-address=3 3>"$work/bus-address" >/dev/null 2>&1
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus-address")"
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "the private session bus did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

# 1. Install, validate, start, remove.
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; exit 1; }
installed=1
dpkg -L lirra-notes | while read -r f; do [ -f "$f" ] && echo "$f"; done > "$work/files"
check "the package installs the app on PATH" test -x /usr/bin/lirra-notes
check "the desktop entry validates" desktop-file-validate "/usr/share/applications/$app_id.desktop"
check "the metadata validates" appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
check "the icon is installed in every size" test "$(grep -c "/icons/hicolor/.*/apps/$app_id\." "$work/files")" -eq 9

env $(profile installed) /usr/bin/lirra-notes >"$work/installed.log" 2>&1 &
app=$!; pids+=($app)
main="$(wait_window "$app" 1000 || true)"
check "the installed app shows its main window" test -n "$main"
if [ -n "$main" ]; then
  check "the installed app makes no offer" test -z "$(offer_window "$app")"
  wm_class="$(xprop -id "$main" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')"
  entry_class="$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")"
  check "the window class matches the entry's StartupWMClass ($wm_class)" test "$wm_class" = "$entry_class"
fi
kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true

dpkg -r lirra-notes >"$work/remove.log" 2>&1
installed=0
left="$(while read -r f; do [ -e "$f" ] && echo "$f"; done < "$work/files" || true)"
check "removing the package removes every file it installed" test -z "$left"
[ -z "$left" ] || echo "$left"

# 2. An uninstalled copy in a folder whose name needs quoting in an Exec line.
copy_dir="$work/Lirra Notes 100% \$HOME \"x\""
mkdir -p "$copy_dir"
cp "$build/src/app/lirra-notes" "$copy_dir/lirra-notes"
env_copy="$(profile copy)"
env $env_copy "$copy_dir/lirra-notes" >"$work/copy.log" 2>&1 &
app=$!; pids+=($app)
offer="$(wait_window "$app" 300 600 || true)"
check "an uninstalled copy offers to add itself to the menu" test -n "$offer"
if [ -n "$offer" ]; then
  xdotool windowfocus --sync "$offer" 2>/dev/null || true
  xdotool key --window "$offer" --clearmodifiers Return
fi
main="$(wait_window "$app" 1000 || true)"
check "the main window follows the answer" test -n "$main"
kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true
entry="$work/copy/data/applications/$app_id.desktop"
check "the offer wrote a menu entry" test -f "$entry"
if [ -f "$entry" ]; then
  check "the written entry validates" desktop-file-validate "$entry"
  # gio reads the entry the way a desktop's menu does.
  env $env_copy gio launch "$entry" >"$work/gio.log" 2>&1 || cat "$work/gio.log"
  launched=""
  for _ in $(seq 150); do
    for p in $(pgrep -x lirra-notes || true); do
      [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$copy_dir/lirra-notes" ] && launched="$p"
    done
    [ -n "$launched" ] && break
    sleep 0.2
  done
  check "the entry starts this copy" test -n "$launched"
  if [ -n "$launched" ]; then
    pids+=($launched)
    main="$(wait_window "$launched" 1000 || true)"
    check "the started copy shows its main window" test -n "$main"
    check "the copy asks only once" test -z "$(offer_window "$launched")"
    kill "$launched" 2>/dev/null || true
  fi
fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
