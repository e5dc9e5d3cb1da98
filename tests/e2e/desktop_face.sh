#!/usr/bin/env bash
# The program's face on a system whose only fonts are the Liberation fonts (fonts-liberation, what
# the desktop package's Depends bring onto a bare system): a fontconfig of the test's own that
# knows only their folder makes its sans-serif Liberation Mono, and desktop_face_test checks on a
# virtual display that the menus, a message box and the help are drawn in a proportional face.
#   desktop_face.sh TEST_PROGRAM HELP_BOOK
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")" "$(realpath "$2")"
work=$SIEVIX_E2E_WORK

readonly liberation=/usr/share/fonts/truetype/liberation
[[ -f $liberation/LiberationSans-Regular.ttf ]] || fail "no Liberation fonts in $liberation"
# The system's own rules (which face stands for sans-serif), with no font folder but this one.
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$liberation</dir>
  <cachedir>$work/font-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf
# The case the test is about: the desktop's general face is a typewriter face.
general=$(fc-match -f '%{family}' sans-serif)
[[ $general == "Liberation Mono" ]] ||
  fail "with the Liberation fonts alone, fontconfig's sans-serif is '$general', not Liberation Mono"

"$1" "$2" || fail "a menu, a message box or the help is drawn in a fixed-pitch face"
echo "$e2e_name: ok"
