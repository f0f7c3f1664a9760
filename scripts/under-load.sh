#!/usr/bin/env bash
# Runs a command as on a loaded two-core CI machine: the command and N busy loops pinned to the
# same two cores. The loops end when the command does, however it ends; its exit status is kept.
#   scripts/under-load.sh <command> [args...]
#   LIRRA_LOAD_CPUS=0,1 (the cores)  LIRRA_LOAD_LOOPS=4 (the busy loops beside the command)
# e.g.  bash scripts/under-load.sh bash .ci/run
#       bash scripts/under-load.sh bash scripts/test-env.sh ctest --test-dir build-asan -L timing -LE no_asan --repeat until-fail:20
set -euo pipefail
cpus="${LIRRA_LOAD_CPUS:-0,1}"
loops="${LIRRA_LOAD_LOOPS:-4}"
[ $# -gt 0 ] || { sed -n '2,7p' "$0" >&2; exit 2; }

busy=()
stop_loops() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  return 0
}
trap 'stop_loops || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in $(seq "$loops"); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy+=("$!")
done
echo "under-load: $loops busy loops on cores $cpus beside: $*" >&2
began=$SECONDS
set +e
taskset -c "$cpus" "$@"
rc=$?
set -e
echo "under-load: the command ended with status $rc after $((SECONDS - began)) s" >&2
exit $rc
