#!/usr/bin/env bash
# The packages are reproducible: the same sources, copied to a folder of another name and depth
# and packaged there by scripts/package, make the same bytes as the packages given. On a
# difference, says which files inside differ.
#   check_reproducible.sh SOURCE_FOLDER PACKAGE.deb...
set -euo pipefail

usage="usage: check_reproducible.sh SOURCE_FOLDER PACKAGE.deb..."
sources=$(realpath "${1:?$usage}")
shift
[[ $# -gt 0 ]] || {
  echo "$usage" >&2
  exit 2
}

fail() {
  echo "check_reproducible: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/another/place/sievix-second-build
mkdir -p "$copy"
# The files git knows, as they are now (changes not yet committed included), without any build.
while IFS= read -r -d '' file; do
  if [[ -e $sources/$file || -L $sources/$file ]]; then printf '%s\0' "$file"; fi
done < <(git -C "$sources" ls-files -z --cached --others --exclude-standard) |
  tar -C "$sources" --null -T - -cf - | tar -C "$copy" -xf -

echo "check_reproducible: packaging again in $copy"
"$copy/scripts/package" "$work/packages" >"$work/package.log" 2>&1 ||
  fail "scripts/package failed in the copy: $(tail -n 30 "$work/package.log")"

different=0
for package in "$@"; do
  second=$work/packages/$(basename "$package")
  [[ -f "$second" ]] || fail "the second build made no $(basename "$package")"
  if cmp -s "$package" "$second"; then
    echo "check_reproducible: $(basename "$package") is the same"
    continue
  fi
  different=1
  echo "check_reproducible: $(basename "$package") differs from the second build's:" >&2
  dpkg-deb -R "$package" "$work/first"
  dpkg-deb -R "$second" "$work/second"
  diff -rq --no-dereference "$work/first" "$work/second" >&2 || true
  rm -rf "$work/first" "$work/second"
  # Names, modes, owners and times as the archives hold them.
  diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$second") | head -n 20 >&2 || true
done
exit "$different"
