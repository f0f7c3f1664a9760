#!/usr/bin/env bash
# Fails when a program or shared library in the given folders (or a given file) carries a
# run-time search path (RUNPATH or RPATH) with an empty or relative entry: the loader reads it
# against the folder the program was started from, and would load a library planted there.
# Absolute entries and those that start with $ORIGIN (the program's own folder) are fine.
#   scripts/check-runpath.sh <folder or file>...
# Prints each offending file with its search path, and how many files it read.
set -euo pipefail
offending=0
read_files=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ] || continue  # ELF only
  read_files=$((read_files + 1))
  while IFS= read -r path; do
    bad=0
    if [ -z "$path" ]; then
      bad=1
    else
      while IFS= read -r entry; do
        case "$entry" in
          /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
          *) bad=1 ;;
        esac
      done < <(awk -F: '{ for (i = 1; i <= NF; i++) print $i }' <<<"$path")
      # "a:" and ":a" end or start with an empty entry, which awk counts only between colons.
      case "$path" in :* | *: | *::*) bad=1 ;; esac
    fi
    if [ "$bad" = 1 ]; then
      echo "$file: run-time search path [$path]"
      offending=$((offending + 1))
    fi
  done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
echo "run-time search paths: $read_files programs and libraries read, $offending with an empty or relative entry"
[ "$offending" -eq 0 ]
