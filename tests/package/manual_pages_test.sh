#!/usr/bin/env bash
# The manual pages made by the build render without a warning and name their program.
#   manual_pages_test.sh MANUAL_FOLDER
set -euo pipefail

folder=${1:?usage: manual_pages_test.sh MANUAL_FOLDER}
failed=0
warnings_file=$(mktemp)
trap 'rm -f "$warnings_file"' EXIT
for name in sievix sievix-cli; do
  page=$folder/$name.1.gz
  # man's width would follow the terminal; the pages must hold at the usual 80 columns.
  if ! text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>"$warnings_file"); then
    echo "manual_pages_test: man cannot show $page: $(cat "$warnings_file")" >&2
    failed=1
    continue
  fi
  if [[ -s "$warnings_file" ]]; then
    echo "manual_pages_test: $page renders with warnings:" >&2
    cat "$warnings_file" >&2
    failed=1
  fi
  if ! grep -q "^NAME" <<<"$text" || ! grep -q "^ *$name - " <<<"$text"; then
    echo "manual_pages_test: $page has no NAME line for $name" >&2
    failed=1
  fi
done
exit "$failed"
