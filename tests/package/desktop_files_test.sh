#!/usr/bin/env bash
# The files that present Sievix to the desktop pass the freedesktop validators, and agree with
# the program they describe.
#   desktop_files_test.sh ASSETS_FOLDER METAINFO_FILE VERSION
set -euo pipefail

assets=${1:?usage: desktop_files_test.sh ASSETS_FOLDER METAINFO_FILE VERSION}
metainfo=${2:?usage: desktop_files_test.sh ASSETS_FOLDER METAINFO_FILE VERSION}
version=${3:?usage: desktop_files_test.sh ASSETS_FOLDER METAINFO_FILE VERSION}
entry=$assets/sievix.desktop
failed=0

fail() {
  echo "desktop_files_test: $*" >&2
  failed=1
}

desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects $metainfo"

# The program takes everything after its name as one path, so the menu entry hands it one file
# (%f); %F or %U would run several files together into one path that names none of them.
exec_line=$(grep '^Exec=' "$entry")
[[ "$exec_line" == "Exec=sievix %f" ]] || fail "the menu entry's command must be 'Exec=sievix %f', not '$exec_line'"
# Text, logs and CSV, also compressed as logs are rotated: the types as shared-mime-info names
# them (an alias, such as application/x-gzip, would not be matched everywhere).
for type in text/plain text/x-log text/csv application/gzip application/x-xz application/zstd \
  application/x-bzip application/x-lz4; do
  grep -q "^MimeType=\\(.*;\\)\\?$type;" "$entry" || fail "the menu entry does not offer to open $type"
  [[ -f /usr/share/mime/$type.xml ]] || fail "$type is not a type of shared-mime-info's own"
done

newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[[ "$newest" == "$version" ]] ||
  fail "the newest release in the AppStream data is '$newest', the program is $version"
grep -q '<launchable type="desktop-id">sievix.desktop</launchable>' "$metainfo" ||
  fail "the AppStream data does not launch sievix.desktop"
# Software centres show the licence; the validator accepts its absence. The same licence
# everywhere: MIT in the AppStream data (SPDX's name), and LICENSE's text in the packages'
# copyright file (where Debian's format names it Expat).
grep -q '<project_license>MIT</project_license>' "$metainfo" ||
  fail "the AppStream data does not name the MIT licence"
licence=$assets/../LICENSE
copyright=$assets/debian/copyright
# The licence's text in the copyright file: its lines indented by one blank, "." for an empty one.
copyright_text=$(sed -e 's/^ //' -e 's/^\.$//' "$copyright" | sed -n '/^Permission is hereby granted/,$p')
licence_text=$(sed -n '/^Permission is hereby granted/,$p' "$licence")
[[ -n $licence_text && "$copyright_text" == "$licence_text" ]] ||
  fail "$copyright does not hold the licence text of LICENSE"
grep -qx 'Copyright (c) 2026 The Sievix authors' "$licence" || fail "LICENSE names another holder"
grep -qx 'Copyright: 2026 The Sievix authors' "$copyright" || fail "$copyright names another holder"

# Every icon is as large as its theme folder says.
for icon in "$assets"/icons/hicolor/*x*/apps/sievix.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  actual=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
  [[ "$actual" == "$size" ]] || fail "$icon is $actual"
done

exit "$failed"
