#!/usr/bin/env bash
# The manual page names every environment variable of the app that the README documents, and
# both say where the user's data stays when the app is removed and how to remove it.
#   tests/scripts/documented-environment-test.sh <source folder>
set -euo pipefail
root="$1"
page="$root/data/debian/lirra-notes.1.in"
readme="$root/README.md"
failed=0
# The man page's text without its escapes ("\-" is "-").
page_text="$(sed 's/\\-/-/g' "$page")"
# Every LIRRA_ name the app's code spells out is a variable it reads.
names="$(grep -rhoE '"LIRRA_[A-Z_]+"' "$root/src" | tr -d '"' | sort -u)"
[ -n "$names" ] || { echo "FAILED: no variable found in the sources"; exit 1; }
for name in $names EMAIL; do
  grep -q "\`$name\`" "$readme" || continue  # not documented for users (a test hook)
  if grep -qw -- "$name" <<<"$page_text"; then
    echo "ok: $name"
  else
    echo "FAILED: the README documents $name, the manual page does not"
    failed=1
  fi
done
removal='rm -r ~/.local/share/com.taldrix.lirra-notes ~/.config/com.taldrix.lirra-notes'
for file in "$readme" "$page"; do
  text="$(sed 's/\\-/-/g' "$file")"
  if grep -qF -- "$removal" <<<"$text" && grep -qi 'remov' <<<"$text"; then
    echo "ok: $(basename "$file") says how to remove the data"
  else
    echo "FAILED: $(basename "$file") does not say how to remove the user's data ($removal)"
    failed=1
  fi
done
exit "$failed"
