#!/usr/bin/env bash
# Starts the real sievix on a virtual display, fills in the main window by keyboard, presses
# Alt+O on a Unix text file (lines ending in LF), answers the report with No, checks the output
# file's bytes, and leaves by File, Exit.
#   main_window_run.sh PROGRAM [SCREENSHOT.png]
# With a second argument it also saves a picture of the filled-in main window there.
set -euo pipefail

readonly title="Sievix (Line Sifting Utility)"

if [[ "${1:-}" != --inside ]]; then
  program=$(realpath "$1")
  if [[ -n "${2:-}" ]] && ! command -v import >/dev/null; then
    echo "main_window_run: a picture needs ImageMagick's import (Debian: imagemagick)" >&2
    exit 1
  fi
  screenshot=${2:+$(realpath -m "$2")}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The program's settings go to a folder of the test's own.
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  # No sound server: the transitions stay silent and start none.
  export PULSE_SERVER="unix:$work/no-sound-server"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  timeout 90 xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$program" "$work" \
    "$screenshot"
  exit
fi

program=$2
work=$3
screenshot=$4

fail() {
  echo "main_window_run: $*" >&2
  exit 1
}

# Waits for a top-level window with this exact name and prints its id.
wait_for_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][().*^$]/\\&/g')\$" \
      2>/dev/null | head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

printf 'alpha keep\nbeta\ngamma KEEP\ndelta\n' >"$work/input file.txt"
"$program" >"$work/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

main=$(wait_for_window "$title") || fail "the main window did not appear"
xdotool windowfocus --sync "$main"
sleep 0.3

# Tab order: txtInputFile (focused at start), btnFileInput, txtOutputFile, cmbCondition_0
# ("contain" already chosen), txtKeep_0.
xdotool type --delay 5 "$work/input file.txt"
xdotool key Tab Tab
xdotool type --delay 5 "$work/output file.txt"
xdotool key Tab Tab
xdotool type --delay 5 "keep"
sleep 0.2

if [[ -n "$screenshot" ]]; then
  import -window "$main" "$screenshot"
fi

xdotool key alt+o
report=$(wait_for_window "Process Complete") || fail "no Process Complete report"
xdotool windowfocus --sync "$report"
sleep 0.2
xdotool key Escape  # No: nothing is opened
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "^Process Complete\$" >/dev/null 2>&1 || break
  sleep 0.1
done

expected=$'alpha keep\ngamma KEEP\n'
actual=$(cat "$work/output file.txt"; printf x)
[[ "${actual%x}" == "$expected" ]] ||
  fail "unexpected output: $(od -c "$work/output file.txt" | head -5)"

# File, Exit: the window unloads and the program ends by itself.
xdotool windowfocus --sync "$main"
xdotool key alt+f
sleep 0.3
xdotool key x
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after File, Exit"
wait "$pid" || fail "the program ended with status $?: $(cat "$work/program.log")"
trap - EXIT
echo "main_window_run: ok"
