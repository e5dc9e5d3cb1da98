#!/usr/bin/env bash
# Starts the real sievix on a virtual display, fills in the main window by keyboard, presses
# Alt+O on a Unix text file (lines ending in LF), answers the report with No, checks the output
# file's bytes, and leaves by File, Exit.
#   main_window_run.sh PROGRAM [SCREENSHOT.png]
# With a second argument it also saves a picture of the filled-in main window there.
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
if [[ -z "${SIEVIX_E2E_WORK:-}" ]]; then
  if [[ -n "${2:-}" ]] && ! command -v import >/dev/null; then
    fail "a picture needs ImageMagick's import (Debian: imagemagick)"
  fi
  run_on_virtual_display "$(realpath "$1")" ${2:+"$(realpath -m "$2")"}
fi
work=$SIEVIX_E2E_WORK
screenshot=${2:-}

printf 'alpha keep\nbeta\ngamma KEEP\ndelta\n' >"$work/input file.txt"
open_main_window "$1"

# Tab order: txtInputFile (focused at start), btnFileInput, txtOutputFile, cmbCondition_0
# ("contain" already chosen), txtKeep_0.
xdotool type --delay 5 "$work/input file.txt"
xdotool key Tab Tab
xdotool type --delay 5 "$work/output file.txt"
xdotool key Tab Tab
xdotool type --delay 5 "keep"
sleep 0.2

if [[ -n "$screenshot" ]]; then
  import -window "$main_window" "$screenshot"
fi

xdotool key alt+o
answer_report_with_no "the run"

expected=$'alpha keep\ngamma KEEP\n'
actual=$(cat "$work/output file.txt"; printf x)
[[ "${actual%x}" == "$expected" ]] ||
  fail "unexpected output: $(od -c "$work/output file.txt" | head -5)"

exit_by_menu
echo "main_window_run: ok"
