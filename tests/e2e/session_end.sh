#!/usr/bin/env bash
# The end of a session, a shutdown or a kill, as the real program meets them on a virtual
# display: SIGTERM in the middle of a run stops the run, removes the output the run made, saves
# the window's placement and ends the program; SIGHUP while the run's report waits for an answer
# ends it the same way and keeps the finished output; and a display connection that breaks in the
# middle of a run takes the output the run was making with it.
#   session_end.sh PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")"
work=$SIEVIX_E2E_WORK
program=$1

# A run that lasts: 64 GiB of lines, 16 MiB each, that take no room on the disk (a sparse
# file), far more than the seconds this script waits for.
python3 -c '
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
for end in range(16 << 20, (64 << 30) + 1, 16 << 20):
    os.pwrite(fd, b"\n", end - 1)
os.close(fd)' "$work/endless.txt"
printf 'keep this\nnot that\n' >"$work/short.txt"

# Fills in the input, the output and the condition "keep" by keyboard and presses Ok.
start_run() {
  xdotool windowfocus --sync "$main_window" 2>/dev/null || xdotool windowfocus "$main_window"
  # Tab order: txtInputFile (focused at start), btnFileInput, txtOutputFile, cmbCondition_0,
  # txtKeep_0.
  xdotool type --delay 5 "$1"
  xdotool key Tab Tab
  xdotool type --delay 5 "$2"
  xdotool key Tab Tab
  xdotool type --delay 5 "keep"
  xdotool key alt+o
}

# Waits for the program to end by itself; its exit status goes to end_status.
wait_for_end() {
  wait_until_ended "$program_pid" 100 || fail "the program did not end after $1"
  end_status=0
  wait "$program_pid" || end_status=$?
  program_pid=
}

wait_for_file() {
  for _ in $(seq 100); do
    [[ -e "$1" ]] && return 0
    sleep 0.1
  done
  fail "no $1 appeared"
}

# SIGTERM in the middle of a run, with the window moved to 300,200.
open_main_window "$program"
xdotool windowmove --sync "$main_window" 300 200 2>/dev/null ||
  xdotool windowmove "$main_window" 300 200
wait_until_still "$main_window"
start_run "$work/endless.txt" "$work/stopped.txt"
wait_for_file "$work/stopped.txt"
sleep 0.3
kill -0 "$program_pid" 2>/dev/null || fail "the program ended before it was asked to"
kill -TERM "$program_pid"
wait_for_end "SIGTERM during a run"
[[ "$end_status" == 0 ]] || fail "after SIGTERM the program ended with status $end_status"
[[ ! -e "$work/stopped.txt" ]] || fail "the output of the stopped run is still there"

# The placement was saved as at File, Exit: the window comes back where it was.
open_main_window "$program"
read -r x y _ < <(geometry "$main_window")
(( x >= 298 && x <= 302 && y >= 198 && y <= 202 )) ||
  fail "after SIGTERM the window came back at $x,$y instead of 300,200"

# SIGHUP while the report of a finished run waits for an answer.
start_run "$work/short.txt" "$work/kept.txt"
wait_for_window "Process Complete" >/dev/null || fail "no Process Complete report"
kill -HUP "$program_pid"
wait_for_end "SIGHUP at the report"
[[ "$end_status" == 0 ]] || fail "after SIGHUP the program ended with status $end_status"
[[ "$(cat "$work/kept.txt")" == "keep this" ]] ||
  fail "the finished run's output is not whole: $(od -c "$work/kept.txt" | head -3)"

# The display drops the program's connection in the middle of a run, as when the session's
# display server goes away.
open_main_window "$program"
start_run "$work/endless.txt" "$work/orphaned.txt"
wait_for_file "$work/orphaned.txt"
sleep 0.3
xkill -id "$main_window" >/dev/null
wait_for_end "its display connection was closed"
[[ ! -e "$work/orphaned.txt" ]] || fail "the output of the run cut off from its display is still there"
echo "session_end: ok"
