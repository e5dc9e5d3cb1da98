#!/usr/bin/env bash
# Every Yes/No question of the real program has exactly two answers. Neither the window
# manager's close, sent as a window manager sends it (a WM_DELETE_WINDOW client message, by
# send_close_request), nor Escape answers one; Alt+Y and Alt+N do. The questions: "Version
# Check" from the first-start reminder and from the update check, "ALREADY RUNNING", "Output
# File Already Exists" and "Process Complete". Yes on the last opens the output in the desktop's
# next program for text, while Sievix's own menu entry is the desktop's default: never in Sievix.
#   question_boxes.sh PROGRAM SEND_CLOSE_REQUEST DESKTOP_ENTRY
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] ||
  run_on_virtual_display "$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")"
work=$SIEVIX_E2E_WORK
close_request=$2

# The program in a folder of its own, its file 40 days old: its first start reminds of its age,
# and the update check finds no updater beside it.
mkdir -p "$work/program" "$work/bin"
cp "$1" "$work/program/sievix"
touch -d '40 days ago' "$work/program/sievix"
program=$work/program/sievix

# Stand-ins that note each start in NAME.log: the desktop's launcher (a browser that takes every
# address), a text viewer, and "sievix" on PATH, which the menu entry starts.
for name in xdg-open text-viewer sievix; do
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/$name.log" >"$work/bin/$name"
  chmod +x "$work/bin/$name"
done
export PATH=$work/bin:$PATH

# A desktop of the test's own, where Sievix's menu entry is the default program for text.
mkdir -p "$work/data/applications" "$work/data-home" "$work/config-dirs"
cp "$3" "$work/data/applications/sievix.desktop"
printf '[Desktop Entry]\nType=Application\nName=Text Viewer\nExec=%s %%f\nMimeType=text/plain;\n' \
  "$work/bin/text-viewer" >"$work/data/applications/text-viewer.desktop"
update-desktop-database "$work/data/applications"
printf '[Default Applications]\ntext/plain=sievix.desktop;\n' >"$XDG_CONFIG_HOME/mimeapps.list"
export XDG_DATA_HOME=$work/data-home XDG_DATA_DIRS=$work/data XDG_CONFIG_DIRS=$work/config-dirs
# No session bus, and none started for the test.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus

is_shown() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Waits for a shown window with this title other than the one given (a question asked again
# is a new window) and prints its id.
wait_for_another() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${2:-none}" |
      head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_until_gone() {
  for _ in $(seq 100); do
    is_shown "$1" || return 0
    sleep 0.1
  done
  fail "$2: the question stayed open after its answer"
}

still_asking() {
  is_shown "$1" && kill -0 "$2" 2>/dev/null
}

# The window manager's close and then Escape leave the question open and its program running.
refuses_close_and_escape() {
  local box=$1 pid=$2 what=$3
  "$close_request" "$box" || fail "$what: no close request could be sent"
  sleep 0.5
  still_asking "$box" "$pid" || fail "$what: the window manager's close answered it"
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
  xdotool key Escape
  sleep 0.5
  still_asking "$box" "$pid" || fail "$what: Escape answered it"
  echo "$e2e_name: $what: the close and Escape left it unanswered"
}

answer() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key "$2"
  wait_until_gone "$1" "$3"
}

# The first start: the reminder asks; Yes runs the update check, which opens the history page
# and asks again; Yes goes on.
start_program "$program"
reminder=$(wait_for_another "Version Check") || fail "no reminder at the first start"
refuses_close_and_escape "$reminder" "$program_pid" "the reminder's Version Check"
answer "$reminder" alt+y "the reminder's Version Check"
check=$(wait_for_another "Version Check" "$reminder") || fail "no question after the history page"
grep -q '/svx/history.htm$' "$work/xdg-open.log" || fail "the history page was not opened"
refuses_close_and_escape "$check" "$program_pid" "the update check's Version Check"
answer "$check" alt+y "the update check's Version Check"
kill -0 "$program_pid" 2>/dev/null || fail "Yes on the update check's Version Check ended the program"
main_window=$(wait_for_window "$main_title") || fail "no main window"

# A second start without a file asks whether to run another; No ends it.
"$program" >>"$work/program.log" 2>&1 &
second=$!
helper_pids+=("$second")
running=$(wait_for_another "ALREADY RUNNING") || fail "the second start did not ask"
refuses_close_and_escape "$running" "$second" "ALREADY RUNNING"
answer "$running" alt+n "ALREADY RUNNING"
wait_until_ended "$second" 100 || fail "No on ALREADY RUNNING did not end the second start"

# A run onto an existing output: replace it, then open the result.
printf 'alpha keep\nbeta\ngamma KEEP\n' >"$work/input.txt"
printf 'older\n' >"$work/output.txt"
xdotool windowfocus --sync "$main_window" 2>/dev/null || xdotool windowfocus "$main_window"
sleep 0.3
# Tab order: txtInputFile (focused), btnFileInput, txtOutputFile, cmbCondition_0, txtKeep_0.
xdotool type --delay 5 "$work/input.txt"
xdotool key Tab Tab
xdotool type --delay 5 "$work/output.txt"
xdotool key Tab Tab
xdotool type --delay 5 "keep"
xdotool key alt+o
exists=$(wait_for_another "Output File Already Exists") || fail "no question about the output"
refuses_close_and_escape "$exists" "$program_pid" "Output File Already Exists"
[[ "$(cat "$work/output.txt")" == older ]] || fail "the output was replaced unasked"
answer "$exists" alt+y "Output File Already Exists"
report=$(wait_for_another "Process Complete") || fail "no Process Complete report"
refuses_close_and_escape "$report" "$program_pid" "Process Complete"
[[ ! -e "$work/text-viewer.log" ]] || fail "the output was opened unasked"
answer "$report" alt+y "Process Complete"
[[ "$(cat "$work/output.txt")" == $'alpha keep\ngamma KEEP' ]] ||
  fail "unexpected output: $(od -c "$work/output.txt" | head -5)"

# Its content, not its being there: the stand-in may have made the file and not yet written it.
for _ in $(seq 100); do
  [[ "$(cat "$work/text-viewer.log" 2>/dev/null)" == "$work/output.txt" ]] && break
  sleep 0.1
done
[[ "$(cat "$work/text-viewer.log" 2>/dev/null)" == "$work/output.txt" ]] ||
  fail "the text viewer did not get the output: $(cat "$work/text-viewer.log" 2>/dev/null)"
[[ ! -e "$work/sievix.log" ]] || fail "Sievix was started with: $(cat "$work/sievix.log")"
echo "$e2e_name: the output went to the text viewer, not to Sievix"

exit_by_menu
echo "$e2e_name: ok"
