#!/usr/bin/env bash
# A Wayland session: the real sievix under weston with Xwayland, with Qt's Wayland platform
# installed and both WAYLAND_DISPLAY and DISPLAY set. The program must take X11, where its
# windows can place themselves: its main window is an X window, asks for the opening slide when
# weston makes it active (weston's window manager keeps X windows where it put them, so the
# slide shows as the positions asked for), completes a run, and on the next start asks for the
# placement kept in the settings file. Without an X server it opens a native Wayland window,
# which leaves the kept placement alone.
#   wayland_session.sh PROGRAM
# weston runs on a virtual X display (its X11 backend): that gives it a keyboard, which its
# headless backend lacks; keys go to weston there, and weston hands them to the active window.
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")"
program=$1
work=$SIEVIX_E2E_WORK
log=$work/weston.log
settings=$XDG_CONFIG_HOME/Sievix/SIEVIX.INI
readonly outer_display=$DISPLAY

if ! command -v weston >/dev/null || ! command -v Xwayland >/dev/null; then
  fail "weston and Xwayland are missing (Debian: weston, xwayland)"
fi

# weston logs what its X window manager is asked (xwm-wm-x11) and every Wayland request
# (proto), where a native window's title shows.
start_daemon weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
  --xwayland --no-config --socket=sievix-wayland --idle-time=0 \
  --logger-scopes=log,xwm-wm-x11,proto --log="$log"
for _ in $(seq 100); do
  grep -q 'xserver listening on display' "$log" 2>/dev/null && break
  sleep 0.1
done
x_display=$(grep -o 'xserver listening on display :[0-9]*' "$log" | grep -o ':[0-9]*$') ||
  fail "weston did not start Xwayland: $(cat "$log")"
export WAYLAND_DISPLAY=sievix-wayland DISPLAY=$x_display XDG_SESSION_TYPE=wayland

# Keys go to weston, which hands them to the active window.
keys() {
  DISPLAY=$outer_display xdotool key --delay 30 "$@"
}
type_text() {
  DISPLAY=$outer_display xdotool type --delay 5 "$1"
}

# weston makes no window active when a box closes: ask it to, as a task bar would.
focus_main_window() {
  timeout 5 xdotool windowactivate --sync "$main_window" 2>/dev/null ||
    xdotool windowactivate "$main_window"
}

# Waits until weston has given the keyboard to this X window.
wait_until_active() {
  for _ in $(seq 100); do
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]] && return 0
    sleep 0.1
  done
  fail "weston did not make window $1 active"
}

# The positions the main window asked weston's window manager for: "x y" per line.
asked_positions() {
  sed -n "s/.*XCB_CONFIGURE_REQUEST (window $1) \(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\) @.*/\1 \2/p" \
    "$log"
}

# First start: an X window, which slides down into its place when weston makes it active.
start_program "$program"
main_window=$(wait_for_window "$main_title") || fail "no X window: the program is not on X11"
for _ in $(seq 100); do
  moves=$(asked_positions "$main_window")
  # The slide ends where it began: at the window's place, 500 by 500 (1/1440 inch).
  [[ -n "$moves" && "$(tail -n 1 <<<"$moves")" == "33 33" ]] && break
  sleep 0.1
done
read -r count first_top < <(awk 'NR == 1 { top = $2 } END { print NR, top }' <<<"$moves")
((count >= 10)) || fail "the opening slide asked for $count positions: $moves"
((first_top < 0)) || fail "the opening slide began at $first_top, not above the screen"
[[ "$(tail -n 1 <<<"$moves")" == "33 33" ]] ||
  fail "the opening slide did not end at the window's place: $(tail -n 3 <<<"$moves")"

# A run by the keyboard: the input file, Tab Tab, the output file, Tab Tab, the text, Alt+O.
wait_until_active "$main_window"
printf 'alpha keep\nbeta\ngamma KEEP\n' >"$work/input.txt"
type_text "$work/input.txt"
keys Tab Tab
type_text "$work/output.txt"
keys Tab Tab
type_text keep
keys alt+o
report=$(wait_for_window "Process Complete") || fail "no Process Complete report"
wait_until_active "$report"
keys alt+n
[[ "$(cat "$work/output.txt")" == $'alpha keep\ngamma KEEP' ]] ||
  fail "unexpected output: $(od -c "$work/output.txt" | head -5)"
exit_by_menu
grep -qE "^${main_title//[()]/.}=.{32}"$'\r?$' "$settings" ||
  fail "no placement kept: $(cat -A "$settings" 2>/dev/null)"

# Next start: the window asks to stand where the settings file says, 400 by 300 pixels, at the
# size it says.
kept=$'[Sievix]\r\n'"$main_title=00006000000045000000900000007000"$'\r\n'
printf '%s' "$kept" >"$settings"
start_program "$program"
main_window=$(wait_for_window "$main_title") || fail "the main window did not appear again"
grep -q "XCB_CREATE_NOTIFY (window $main_window, at (400, 300), width 600, height 467)" "$log" ||
  fail "the kept placement was not asked for: $(grep "CREATE_NOTIFY (window $main_window" "$log")"
wait_until_still "$main_window"
exit_by_menu
kept=$(cat "$settings")

# Without an X server: a native Wayland window, and on closing it the kept placement stays as
# it was.
native_titles() {
  grep -c "rq xdg_toplevel@[0-9]*\.set_title(\"$main_title\")" "$log" || true
}
titles_before=$(native_titles)
DISPLAY='' start_program "$program"
for _ in $(seq 100); do
  (($(native_titles) > titles_before)) && break
  sleep 0.1
done
(($(native_titles) > titles_before)) || fail "no native Wayland window without an X server"
# The session ending (SIGTERM) closes it as File, Exit does.
sleep 0.5
kill -TERM "$program_pid"
wait_until_ended "$program_pid" 100 || fail "the native window did not close on SIGTERM"
wait "$program_pid" || fail "the native run ended with status $?"
program_pid=
[[ "$(cat "$settings")" == "$kept" ]] ||
  fail "the native run changed the kept placement: $(cat "$settings")"
echo "$e2e_name: ok"
