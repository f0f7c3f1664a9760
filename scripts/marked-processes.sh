# Ending every process a test run started, however it was started: directly, by a program the
# run started, or by the run's private D-Bus (dconf, the calendar server, the accessibility bus
# and the keyring are started by the bus daemon, not by the test). Each such process carries a
# mark, NAME=VALUE, in its environment: the run exports it, every child inherits it, and a bus
# daemon hands its own environment to the services it activates. The run's folder is removed
# only once no marked process is left, and a clean-up never fails the run.
# Sourced by the scripts that run tests:
#   source scripts/marked-processes.sh
#   export LIRRA_..._MARK=<unique value>   # before starting anything
#   ... ; end_marked LIRRA_..._MARK <value>; remove_folder <folder>

# The processes, this shell and its own subshells left out, whose environment holds NAME=VALUE.
marked_pids() {  # NAME VALUE
  local files file pid
  # grep runs without the mark, so that it never lists itself.
  files="$(env -u "$1" grep -lzxF -- "$1=$2" /proc/[0-9]*/environ 2>/dev/null)" || true
  for file in $files; do
    pid="${file#/proc/}"
    pid="${pid%/environ}"
    [ "$pid" = "$$" ] && continue
    [ -d "/proc/$pid" ] && echo "$pid"
  done
  return 0
}

# Ends every process marked NAME=VALUE and waits until none is left: SIGTERM first, SIGKILL to
# what still runs after `grace` seconds. A process that ends becomes a zombie at most, which
# holds no files. Never fails; says on stderr what would not end.
end_marked() {  # NAME VALUE [grace seconds, default 10]
  local name="$1" value="$2" grace="${3:-10}" pids pid signalled=" " deadline killed=""
  deadline=$((SECONDS + grace))
  while :; do
    pids="$(marked_pids "$name" "$value")"
    [ -n "$pids" ] || return 0
    if [ "$SECONDS" -ge "$deadline" ]; then
      if [ -n "$killed" ]; then
        echo "warning: these processes of the run did not end:" >&2
        for pid in $pids; do echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2; done
        return 0
      fi
      kill -KILL $pids 2>/dev/null || true
      killed=1
      deadline=$((SECONDS + 5))
    else
      # Processes that appear while the others end (a service started late) get their signal too.
      for pid in $pids; do
        case "$signalled" in *" $pid "*) continue ;; esac
        kill -TERM "$pid" 2>/dev/null || true
        signalled="$signalled$pid "
      done
    fi
    sleep 0.1
  done
}

# Removes a run's folder once its processes are gone. Anything that still cannot be removed is
# reported, not turned into a failure of a run whose tests passed.
remove_folder() {  # folder
  local why
  [ -e "$1" ] || return 0
  if ! why="$(rm -rf -- "$1" 2>&1)"; then
    echo "warning: the run's folder $1 was not removed entirely:" >&2
    echo "$why" | head -n 5 >&2
  fi
  return 0
}
