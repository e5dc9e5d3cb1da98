#!/usr/bin/env bash
# The manual pages made by the build, as man shows them at the usual 80 columns: they render
# without a warning and name their program; no line is wider than 80 columns, and no word is cut
# at a line's end (an option, a value such as windows-1252, a file's name); and sievix-cli(1)'s
# EXAMPLES are the README's examples, each alone on its line exactly as typed there.
#   manual_pages_test.sh MANUAL_FOLDER README
set -euo pipefail
# Characters counted as characters, and man's output in UTF-8.
export LC_ALL=C.UTF-8

usage="usage: manual_pages_test.sh MANUAL_FOLDER README"
folder=${1:?$usage}
readme=${2:?$usage}
failed=0
warnings_file=$(mktemp)
trap 'rm -f "$warnings_file"' EXIT

fail() {
  echo "manual_pages_test: $*" >&2
  failed=1
}

# The page as man shows it at 80 columns, whatever the terminal's width.
render() {
  MANWIDTH=80 man --warnings -l "$1" 2>"$warnings_file"
}

for name in sievix sievix-cli; do
  page=$folder/$name.1.gz
  if ! text=$(render "$page"); then
    fail "man cannot show $page: $(cat "$warnings_file")"
    continue
  fi
  if [[ -s "$warnings_file" ]]; then
    fail "$page renders with warnings: $(cat "$warnings_file")"
  fi
  if ! grep -q "^NAME" <<<"$text" || ! grep -q "^ *$name - " <<<"$text"; then
    fail "$page has no NAME line for $name"
  fi
  while IFS= read -r line; do
    ((${#line} <= 80)) || fail "$page has a line wider than 80 columns: $line"
  done <<<"$text"
  # A word cut at the line's end: by hyphenation (groff's hyphen, U+2010), or at a hyphen of its
  # own.
  cut=$(grep -E -- '[[:alnum:]][-‐]$' <<<"$text" || true)
  [[ -z $cut ]] || fail "$page cuts words at the ends of these lines: $cut"
done

# The README's examples: the code block after the line "Examples:".
mapfile -t examples < <(awk '/^Examples:$/ { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside' "$readme")
((${#examples[@]} > 0)) || fail "$readme has no examples after a line \"Examples:\""
if text=$(render "$folder/sievix-cli.1.gz"); then
  mapfile -t shown < <(awk '/^EXAMPLES$/ { inside = 1; next } /^[^ ]/ { inside = 0 }
    inside && NF { sub(/^ +/, ""); print }' <<<"$text")
  if [[ "$(printf '%s\n' "${shown[@]}")" != "$(printf '%s\n' "${examples[@]}")" ]]; then
    fail "the EXAMPLES of sievix-cli(1) are not the README's, one to a line as typed there:" \
      "$(printf '\n  %s' "${shown[@]}")"$'\nthe README\'s:'"$(printf '\n  %s' "${examples[@]}")"
  fi
fi
exit "$failed"
