#!/usr/bin/env bash
# Configures and builds one build tree with clang++ and Ninja.
#   scripts/build.sh <build-dir> [extra cmake arguments...]
# LIRRA_BUILD_JOBS limits the parallel jobs (default: every core).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cmake -S "$here" -B "$dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE="${LIRRA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
# Ninja does not re-run moc when a reconfigure only adds headers to a target: make it.
for info in $(find "$dir" -path '*_autogen.dir/AutogenInfo.json' 2>/dev/null); do
  target_dir="$(dirname "$(dirname "$info")")"
  name="$(basename "$(dirname "$info")" .dir)"
  stamp="$target_dir/../$name/timestamp"
  [ -f "$stamp" ] || stamp="$(dirname "$target_dir")/$name/timestamp"
  if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
done
cmake --build "$dir" --parallel "${LIRRA_BUILD_JOBS:-$(nproc)}" ${LIRRA_BUILD_TARGETS:+--target $LIRRA_BUILD_TARGETS}
