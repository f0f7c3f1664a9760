#!/usr/bin/env bash
# Builds what the app ships as: scripts/package.sh [build dir] [output dir]
# (default: build, and <build dir>/package):
#  - the Debian package lirra-notes_<version>_<arch>.deb, the normal install (apt-get install
#    ./<file>.deb), updated by the package manager;
#  - the self-updating folder archive lirra-notes-<version>-linux-<machine>.tar.gz, which
#    unpacks into the folder lirra-notes-<version>-linux-<machine>/ (bin/lirra-notes, the folder
#    marker .lirra-notes-bundle, share/...), needing the Debian packages the README lists.
# Prints the archive's path, then the package's (last line). Modes and owners in both are set
# explicitly, whatever the caller's umask: folders and programs 0755, other files 0644, root.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
build="$(realpath -m "${1:-build}")"
out="$(realpath -m "${2:-$build/package}")"
bash scripts/install-deps.sh >&2
LIRRA_BUILD_TARGETS=lirra-notes bash scripts/build.sh "$build" >&2
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="lirra-notes-$version-linux-$(uname -m)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" --strip >/dev/null
printf '%s\n' "$version" >"$stage/$name/.lirra-notes-bundle"
tar --sort=name --owner=0 --group=0 --numeric-owner --mode='u+rwX,go+rX,go-w' \
  -C "$stage" -czf "$out/$name.tar.gz" "$name"

echo "$out/$name.tar.gz"
ls "$out"/lirra-notes_*.deb
