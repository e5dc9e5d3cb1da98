#!/usr/bin/env bash
# The main window comes back where it was left: start the real program under a virtual display,
# move its window, quit with File, Exit, start it again and find the window at the same place,
# with the settings file holding the one 32-character entry. Then a stored entry of another size
# opens the window at that size, and one far off the screen opens it on the screen.
#
# Usage: placement_e2e.sh path/to/sievix
# Runs itself again on a private virtual display; everything it writes goes to a temporary folder.
# No window manager runs there, so a window's frame adds nothing to its position.
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/../e2e/virtual_display.sh"
if [[ -z "${SIEVIX_E2E_WORK:-}" ]]; then
  run_on_virtual_display "$(realpath "${1:?usage: placement_e2e.sh path/to/sievix}")"
fi
program=$1
settings=$XDG_CONFIG_HOME/Sievix/SIEVIX.INI

# Prints "x y" of the window.
position() {
  local x y
  read -r x y _ < <(geometry "$1")
  echo "$x $y"
}

near() {  # near a b: within two pixels (rounding through 1/1440 inch)
  local d=$(( $1 - $2 ))
  (( d >= -2 && d <= 2 ))
}

# First run: no settings file yet.
open_main_window "$program"
xdotool windowmove --sync "$main_window" 400 300 2>/dev/null ||
  xdotool windowmove "$main_window" 400 300
wait_until_still "$main_window"
read -r x y < <(position "$main_window")
if ! { near "$x" 400 && near "$y" 300; }; then
  fail "the window did not move to 400,300 (it is at $x,$y)"
fi
exit_by_menu

[[ -f "$settings" ]] || fail "no settings file at $settings"
grep -qx $'\\[Sievix\\]\r\\?' "$settings" || fail "no [Sievix] section in: $(cat -A "$settings")"
entries=$(grep -c '=' "$settings" || true)
[[ "$entries" == 1 ]] || fail "expected one entry, found $entries in: $(cat -A "$settings")"
grep -qE "^${main_title//[()]/.}=.{32}"$'\r?$' "$settings" ||
  fail "no 32-character entry keyed \"$main_title\" in: $(cat -A "$settings")"

# Second run: the window comes back where it was left.
open_main_window "$program"
read -r x y < <(position "$main_window")
if ! { near "$x" 400 && near "$y" 300; }; then
  fail "the window came back at $x,$y instead of 400,300"
fi
exit_by_menu
echo "placement_e2e: the window came back at $x,$y"

# Third run: an entry of Left 1500, Top 1500, Width 9000 and Height 7000 (1/1440 inch) opens the
# window at 100,100 with 600 x 467 pixels, not at its designed size.
printf '[Sievix]\r\n%s=00001500000015000000900000007000\r\n' "$main_title" >"$settings"
open_main_window "$program"
read -r x y width height < <(geometry "$main_window")
if ! { near "$x" 100 && near "$y" 100; }; then
  fail "the stored entry put the window at $x,$y, not 100,100"
fi
if ! { near "$width" 600 && near "$height" 467; }; then
  fail "the stored entry opened the window at ${width}x$height, not 600x467"
fi
exit_by_menu
echo "placement_e2e: the stored size gave ${width}x$height"

# Fourth run: an entry far off the screen (1024 x 768 here) opens the window on the screen, and
# File, Exit then saves the place where it stands.
printf '[Sievix]\r\n%s=-9999999-99999990000900000007000\r\n' "$main_title" >"$settings"
open_main_window "$program"
read -r x y width height < <(geometry "$main_window")
if ! (( x >= 0 && y >= 0 && x + width <= 1024 && y + height <= 768 )); then
  fail "the entry far off the screen put the window at $x,$y (${width}x$height)"
fi
exit_by_menu
if grep -q -- '-9999999' "$settings"; then
  fail "the entry far off the screen was not replaced: $(cat -A "$settings")"
fi
echo "placement_e2e: the entry far off the screen opened the window at $x,$y"
