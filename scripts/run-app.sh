#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
LIRRA_BUILD_TARGETS=lirra-notes bash "$here/scripts/build.sh" "$here/build" -DLIRRA_BUILD_TESTS=OFF -DLIRRA_BUILD_BENCH=OFF
exec "$here/build/src/app/lirra-notes" "$@"
