#!/usr/bin/env bash
# Builds the Debian package of the app: scripts/package.sh [build dir] (default: build).
# The package lands in <build dir>/package; install it with apt-get install ./<file>.deb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
build="$(realpath -m "${1:-build}")"
bash scripts/install-deps.sh
LIRRA_BUILD_TARGETS=lirra-notes bash scripts/build.sh "$build"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
ls "$build"/package/lirra-notes_*.deb
