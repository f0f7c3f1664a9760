#!/usr/bin/env bash
# The app installed as a Linux user gets it: the Debian package and the folder archive carry
# the build's modes whatever the packager's umask and the package passes lintian; no program or
# library built has an empty or relative run-time search path; the package depends on every
# library the app opens on first use (which no tool sees in the program), and the README lists
# exactly its dependencies for the folder copy; the package installs, its desktop entry and
# metadata validate, the installed app starts and shows its main window (with no offer to add
# itself to the menu), a second start of its menu entry hands over to it, its command line needs
# no display, and removing the package removes every file it installed. Then a copy
# that is not installed, in a folder whose name needs quoting, offers once to add itself to the
# applications menu, and the entry it writes validates and starts that copy. Then a folder copy
# updates itself from a loopback update server. Last, the package on a clean Debian 12 root
# records a new user's meeting (debootstrap from the package mirror).
#   tests/package/package-test.sh <build dir>   (as root; needs Xvfb, xdotool, gio, lintian, debootstrap)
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

# The app is built first with the caller's umask; the packages are then made under umask 000, so
# that their modes and owners are shown to be the build's, never the packager's.
LIRRA_BUILD_TARGETS=lirra-notes bash "$here/scripts/build.sh" "$build" >/dev/null
deb="$( (umask 000; bash "$here/scripts/package.sh" "$build") | tail -1)"
[ -f "$deb" ] || { echo "no package was built" >&2; exit 1; }
archive="$(ls "$build"/package/lirra-notes-*-linux-*.tar.gz)"

# 0. Both artefacts have fixed modes and owners, and the package passes lintian with no error and
#    no warning.
others_write() { awk '$1 !~ /^l/ && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w")'; }
check "no file or folder of the package is writable by others" test -z "$(dpkg-deb -c "$deb" | others_write)"
check "no file or folder of the folder archive is writable by others" test -z "$(tar -tvzf "$archive" | others_write)"
check "everything in both belongs to root" \
  test -z "$({ dpkg-deb -c "$deb"; tar -tvzf "$archive"; } | awk '$2 != "root/root" && $2 != "0/0"')"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 && lint=0 || lint=1
check "lintian finds no error and no warning in the package" test "$lint" = 0
[ "$lint" = 0 ] || cat "$work/lintian.log"

# No program or library the build made, nor the shipped copies, loads libraries from the folder
# it is started in (an empty or relative run-time search path entry).
mkdir -p "$work/deb-root" "$work/archive-root"
dpkg-deb -x "$deb" "$work/deb-root"
tar -xzf "$archive" -C "$work/archive-root"
check "no built or shipped program or library has an empty or relative run-time search path" \
  bash "$here/scripts/check-runpath.sh" "$build" "$work/deb-root" "$work/archive-root"

# Every library the app opens on first use (its stubs' tables; not linked, so no package tool
# sees it in the program) comes with the package: the package that ships it, as dpkg knows it,
# is among those apt installs with the .deb on a system that has nothing installed.
: >"$work/empty-status"
apt-get -s -o Dir::State::status="$work/empty-status" -o Debug::NoLocking=1 install --no-install-recommends "$deb" \
  >"$work/closure.log" 2>&1 || cat "$work/closure.log"
closure="$(awk '$1 == "Inst" {print $2}' "$work/closure.log" | sort -u)"
lazy=0
outside=""
while IFS= read -r manifest; do
  while IFS=$'\t' read -r soname path _; do
    lazy=$((lazy + 1))
    owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | sed -n '1s/:.*//p')"
    if [ -z "$owner" ] || ! grep -qxF -- "$owner" <<<"$closure"; then
      outside="$outside $soname (${owner:-no package})"
    fi
  done <"$manifest"
done <"$build/lazy-library-manifests.txt"
echo "libraries opened on first use: $lazy"
check "the package brings every library the app opens on first use" test "$lazy" -gt 0 -a -z "$outside"
[ -z "$outside" ] || echo "not brought by the package:$outside"

# The folder copy needs what the package depends on: the README lists exactly that.
depends="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort -u)"
listed="$(awk '/^## Installing/ {on = 1; next} /^## / {on = 0} on' "$here/README.md" \
  | awk '/apt-get install --no-install-recommends/ && !done {on = 1} on {print; if ($0 !~ /\\$/) {on = 0; done = 1}}' \
  | sed 's/apt-get install --no-install-recommends//; s/\\//g' | tr ' ' '\n' | grep -v '^$' | sort -u)"
check "the README's packages for the folder copy are the package's dependencies" test "$listed" = "$depends"
[ "$listed" = "$depends" ] || diff <(echo "$depends") <(echo "$listed") | sed -n 's/^</  only in Depends:/p; s/^>/  only in the README:/p'

# Xvfb picks a free display itself (a fixed or random number may be another run's server).
# -noreset: with no window manager, the old copy quitting leaves the server without clients, and
# a resetting server refuses the copy it starts in its place (a desktop's server never resets then).
Xvfb -displayfd 3 -noreset -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Nothing from the caller's environment decides what the app does here.
unset LIRRA_AUTOMATED_RUN XCTestBundlePath APPIMAGE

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
# The command line needs no display: --version and --help print and end.
version_said="$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lirra-notes --version 2>&1)" && version_rc=0 || version_rc=$?
check "lirra-notes --version with no display prints the version and exits 0 ($version_rc: $version_said)" \
  test "$version_rc" = 0 -a "$version_said" = "Lirra Notes $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
help_said="$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lirra-notes --help 2>&1)" && help_rc=0 || help_rc=$?
check "lirra-notes --help with no display lists the options and exits 0 ($help_rc)" \
  test "$help_rc" = 0 -a -n "$(grep -e '--version' <<<"$help_said")"
# A start with no display says so in one line and ends with status 1 (not Qt's abort).
nodisplay_said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/nodisplay" /usr/bin/lirra-notes 2>&1)" \
  && nodisplay_rc=0 || nodisplay_rc=$?
check "lirra-notes with no display says so in one line and exits 1 ($nodisplay_rc: $nodisplay_said)" \
  test "$nodisplay_rc" = 1 -a "$(wc -l <<<"$nodisplay_said")" = 1 -a ! -e "$work/nodisplay"

# "Add to Menu" of an earlier build tree, removed since, left an entry of the package's name.
installed_env="$(profile installed)"
stale="$work/installed/data/applications/$app_id.desktop"
mkdir -p "$(dirname "$stale")"
printf '[Desktop Entry]\nType=Application\nName=Lirra Notes\nExec=%s\nTryExec=%s\n' \
  "$work/gone/build/src/app/lirra-notes" "$work/gone/build/src/app/lirra-notes" >"$stale"
probe_socket="$work/installed/probe.sock"
env $installed_env LIRRA_AUTOMATION_SOCKET="$probe_socket" /usr/bin/lirra-notes >"$work/installed.log" 2>&1 &
app=$!; pids+=($app)
main="$(wait_window "$app" 1000 || true)"
check "the installed app shows its main window" test -n "$main"
check "the installed app removed the menu entry of a copy that is gone" test ! -e "$stale"
if [ -n "$main" ]; then
  check "the installed app makes no offer" test -z "$(offer_window "$app")"
  wm_class="$(xprop -id "$main" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')"
  entry_class="$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")"
  check "the window class matches the entry's StartupWMClass ($wm_class)" test "$wm_class" = "$entry_class"
  # The menu entry started again while the app runs, as a launcher does (with a startup id): the
  # start hands over to the running copy and ends; that copy alone runs on, its window shown.
  read -r -a exec_argv <<<"$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")"
  set +e
  env $installed_env DESKTOP_STARTUP_ID="lirra-package-test_TIME1000" timeout 60 "${exec_argv[@]}" >"$work/second-start.log" 2>&1
  second=$?
  set -e
  check "a second start of the menu entry's Exec line (${exec_argv[*]}) ends with status 0 ($second)" test "$second" = 0
  [ "$second" = 0 ] || cat "$work/second-start.log"
  copies=""
  for p in $(marked_pids LIRRA_PACKAGE_TEST_MARK "$work"); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = /usr/bin/lirra-notes ] && copies="$copies $p"
  done
  check "one copy runs after the second start (${copies# })" test "${copies# }" = "$app"
  check "the running copy still shows its main window" test -n "$(wait_window "$app" 1000 || true)"
  # Its update check (Ctrl+Shift+U) says in one line that the package manager updates it, and
  # asks no update server (none is reachable here: a request would end in an error).
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+shift+u
  said=""
  for _ in $(seq 100); do
    said="$(python3 - "$here/tests/e2e" "$probe_socket" <<'PROBE' 2>/dev/null || true
import sys
sys.path.insert(0, sys.argv[1])
from lirra_e2e import ask_probe
for window in ask_probe(sys.argv[2], "texts")["windows"]:
    if window["title"] == "Software Update":
        print("\n".join(window["texts"]))
PROBE
)"
    [ -n "$said" ] && break
    sleep 0.2
  done
  line="This copy is updated by your package manager."
  check "the package's update check says the package manager updates it" grep -qFx "$line" <<<"$said"
  if ! grep -qFx "$line" <<<"$said"; then echo "  the update window said: ${said:-nothing}"; fi
fi
kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true

dpkg -r lirra-notes >"$work/remove.log" 2>&1
installed=0
left="$(while read -r f; do [ -e "$f" ] && echo "$f"; done < "$work/files" || true)"
check "removing the package removes every file it installed" test -z "$left"
[ -z "$left" ] || echo "$left"

# 2. An uninstalled copy in a folder whose name needs quoting in an Exec line.
copy_dir="$work/Lirra=Notes 100% \$HOME \"x\""
mkdir -p "$copy_dir"
cp "$build/src/app/lirra-notes" "$copy_dir/lirra-notes"
env_copy="$(profile copy)"
# Through the shell: env would read a path holding '=' as a variable setting.
env $env_copy /bin/sh -c 'exec "$0"' "$copy_dir/lirra-notes" >"$work/copy.log" 2>&1 &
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

# 3. A self-updating folder copy: the folder archive unpacked as a user does, running the test
#    build (the same app trusting a test key and this loopback server; the shipped binary trusts
#    only the release key over https). Its update check refuses an older build offered as newer
#    and a tampered download, then installs the newer build, starts again as it, and leaves
#    nothing of the old copy.
jobs="${LIRRA_BUILD_JOBS:-$(nproc)}"
cmake --build "$build" --parallel "$jobs" --target lirra_update_test_builds >"$work/test-builds.log" 2>&1 \
  || { tail -50 "$work/test-builds.log"; exit 1; }
tool="$build/tests/package/lirra_update_test_tool"
secret="$build/tests/package/update-test-key/secret-key"
current_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
IFS=. read -r major minor patch <<<"$current_version"
newer_version="$major.$minor.$((patch + 1))"
upd="$work/update"
mkdir -p "$upd/files" "$upd/apps"

# A release archive as scripts/package.sh makes it, with the given build as its app.
release_archive() {  # version executable output
  local stage="$upd/stage-$1" name="lirra-notes-$1-linux-$(uname -m)"
  rm -rf "$stage" && mkdir -p "$stage"
  tar -xzf "$archive" -C "$stage"
  [ "$(basename "$archive" .tar.gz)" = "$name" ] || mv "$stage/$(basename "$archive" .tar.gz)" "$stage/$name"
  strip -o "$stage/$name/bin/lirra-notes" "$2"
  printf '%s\n' "$1" >"$stage/$name/.lirra-notes-bundle"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mode='u+rwX,go+rX,go-w' -C "$stage" -czf "$3" "$name"
  rm -rf "$stage"
}
release_archive "$current_version" "$build/tests/package/lirra-notes-update-test-current" "$upd/files/current.tar.gz"
release_archive "$newer_version" "$build/tests/package/lirra-notes-update-test-newer" "$upd/files/newer.tar.gz"
# The tampered download: the newer archive with one byte changed, its length and signature kept.
cp "$upd/files/newer.tar.gz" "$upd/files/tampered.tar.gz"
size="$(stat -c %s "$upd/files/newer.tar.gz")"
printf 'X' | dd of="$upd/files/tampered.tar.gz" bs=1 seek=$((size / 2)) conv=notrunc status=none

tar -xzf "$upd/files/current.tar.gz" -C "$upd/apps"
copy="$upd/apps/lirra-notes-$current_version-linux-$(uname -m)"
check "the folder archive unpacks into one folder with the app and the folder marker" \
  test -x "$copy/bin/lirra-notes" -a -f "$copy/.lirra-notes-bundle"
listing() { (cd "$1" && find . -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k 2); }
mkdir -p "$upd/expected-current" "$upd/expected-newer"
tar -xzf "$upd/files/current.tar.gz" -C "$upd/expected-current" --strip-components=1
tar -xzf "$upd/files/newer.tar.gz" -C "$upd/expected-newer" --strip-components=1

python3 "$here/tests/package/update-server.py" "$upd" "$upd/port" "$upd/requests.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$upd/port" ] && break; sleep 0.1; done
port="$(cat "$upd/port")"
feed() {  # n version served-file signed-as [signed-file]
  local sig machine
  machine="$(uname -m)"
  sig="$("$tool" sign "$secret" "$4" folder "$machine" "$upd/files/${5:-$3}")"
  cat >"$upd/feed-$1.xml" <<FEED
<?xml version="1.0"?>
<rss version="2.0" xmlns:lirra="https://taldrix.com/xml-namespaces/lirra-update"><channel><title>Lirra Notes</title>
<item><title>Version $2</title><lirra:version>$2</lirra:version><description>Test build.</description>
<enclosure url="http://127.0.0.1:$port/files/$3" length="$(stat -c %s "$upd/files/$3")" type="application/gzip" lirra:kind="folder" lirra:arch="$machine" lirra:buildSignature="$sig"/></item>
</channel></rss>
FEED
}
feed 1 99.0 current.tar.gz "$current_version"   # this version's own build, offered as 99.0
feed 2 "$newer_version" tampered.tar.gz "$newer_version" newer.tar.gz
feed 3 "$newer_version" newer.tar.gz "$newer_version"

# Automatic checks on, so the first check runs at start; the first start is over.
profile updater >/dev/null
mkdir -p "$work/updater/config/com.taldrix.lirra-notes"
printf '[General]\nhasCompletedOnboarding=true\n\n[updater]\nautomaticallyChecks=true\n' \
  >"$work/updater/config/com.taldrix.lirra-notes/lirra-notes.conf"
update_env="$(profile updater) LIRRA_AUTOMATED_RUN=1 LIRRA_TEST_UPDATE_BASE_URL=http://127.0.0.1:$port/"

# Answers the update window with Return until the server sees the download of $2 begin.
install_from_window() {  # pid file
  local deadline=$((SECONDS + 60)) w
  while [ $SECONDS -lt $deadline ]; do
    grep -q "^download $2\$" "$upd/requests.log" 2>/dev/null && return 0
    w="$(wait_window "$1" 480 700 || true)"
    if [ -n "$w" ]; then
      xdotool windowfocus --sync "$w" 2>/dev/null || true
      xdotool key --window "$w" --clearmodifiers Return 2>/dev/null || true
    fi
    sleep 0.5
  done
  return 1
}
# What the server was asked and what the copies said, when a check of an update fails.
print_update_logs() {
  echo "  the server's log:"; sed 's/^/    /' "$upd/requests.log"
  echo "  the end of the copies' log:"; tail -n 30 "$work/updater.log" | sed 's/^/    /'
}
# True once a refused download is gone, nothing is beside the copy and the copy is as it was.
refused() {  # file, refusals expected so far
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    grep -q "^downloaded $1\$" "$upd/requests.log" && [ "$(ls -A "$upd/apps")" = "$(basename "$copy")" ] \
      && [ "$(grep -c "has no valid signature" "$work/updater.log")" -ge "$2" ] && break
    sleep 0.2
  done
  [ "$(listing "$copy")" = "$(listing "$upd/expected-current")" ] && [ "$(ls -A "$upd/apps")" = "$(basename "$copy")" ] && return 0
  echo "  beside the copy: $(ls -A "$upd/apps" | tr '\n' ' ')"
  print_update_logs
  return 1
}
# Starts the copy as the user does, its last check forgotten so that it checks at once, with
# the given feed served to it however often it asks.
start_copy() {  # feed
  printf '%s\n' "$1" >"$upd/feed-now"
  sed -i '/^lastCheck=/d' "$work/updater/config/com.taldrix.lirra-notes/lirra-notes.conf"
  env $update_env "$copy/bin/lirra-notes" >>"$work/updater.log" 2>&1 &
  app=$!; pids+=($app)
}
stop_copy() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

start_copy 1
install_from_window "$app" current.tar.gz || true
check "an older build offered as newer is downloaded, refused and leaves the copy as it was" refused current.tar.gz 1
stop_copy
start_copy 2
install_from_window "$app" tampered.tar.gz || true
check "a tampered download is refused and leaves the copy as it was" refused tampered.tar.gz 2
stop_copy
start_copy 3
old=$app
install_from_window "$old" newer.tar.gz || true

# The old copy quits and the new one starts from the same place.
new=""
for _ in $(seq 300); do
  for p in $(pgrep -x lirra-notes || true); do
    [ "$p" != "$old" ] && [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$copy/bin/lirra-notes" ] && new="$p"
  done
  [ -n "$new" ] && break
  sleep 0.2
done
[ -z "$new" ] || pids+=($new)
check "the copy installed the newer build, quit and started again" test -n "$new"
if [ -z "$new" ]; then
  # What the old copy did tells a slow quit from a failed one.
  if kill -0 "$old" 2>/dev/null; then
    echo "  the old copy (pid $old) is still running"
  else
    status=0; wait "$old" 2>/dev/null || status=$?
    echo "  the old copy (pid $old) ended with status $status"
  fi
  print_update_logs
fi
check "the folder holds exactly the newer release" test "$(listing "$copy")" = "$(listing "$upd/expected-newer")"
check "nothing is left beside the copy" test "$(ls -A "$upd/apps")" = "$(basename "$copy")"
check "the user's data and settings are kept" \
  test -f "$work/updater/data/com.taldrix.lirra-notes/lirra.sqlite3" -a -f "$work/updater/config/com.taldrix.lirra-notes/lirra-notes.conf"
if [ -n "$new" ]; then
  # What the new process runs is the newer build, not the file it was started from before.
  check "the copy started again runs the newer build ($newer_version)" cmp -s "/proc/$new/exe" "$upd/expected-newer/bin/lirra-notes"
  check "the copy started again shows its main window" test -n "$(wait_window "$new" 1000 || true)"
  kill "$new" 2>/dev/null || true
fi
kill "$old" 2>/dev/null || true

# 4. The package on a clean Debian 12 (tests/package/clean-root-test.sh): a minimal root from the
#    package mirror, the .deb installed there, a new user's quick meeting recorded, transcribed
#    and kept, the app started again. About a minute and a half on two cores.
set +e
bash "$here/tests/package/clean-root-test.sh" "$deb" "$work/clean-root" >"$work/clean-root.log" 2>&1
clean=$?
set -e
grep -E '^(== |ok: |FAILED: |recording: |clean root: |skipped: )' "$work/clean-root.log" | sed 's/^/  /'
if [ "$clean" = 77 ]; then
  echo "skipped: the package on a clean Debian root ($(grep -m 1 '^skipped: ' "$work/clean-root.log"))"
else
  [ "$clean" = 0 ] || tail -n 40 "$work/clean-root.log"
  check "on a clean Debian 12 the package installs, and a new user's meeting is recorded and transcribed" test "$clean" = 0
fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
