#!/usr/bin/env bash
# The Edit menu from the keyboard acts on the selection that had the focus before the menu
# opened: with "hello" selected in txtInputFile, Alt+E C copies it, Alt+E T cuts it all, and
# Alt+E P pastes it back. Real keystrokes on the real program under a virtual display; the
# clipboard is read with xclip.
#   edit_menu_keys.sh PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")"

clipboard() {
  timeout 5 xclip -selection clipboard -o 2>/dev/null || true
}

# Waits up to three seconds for the clipboard to hold the text.
expect_clipboard() {
  local actual=
  for _ in $(seq 30); do
    actual=$(clipboard)
    [[ "$actual" == "$1" ]] && return 0
    sleep 0.1
  done
  fail "$2: the clipboard holds \"$actual\", not \"$1\""
}

# Opens the Edit menu with Alt+E and chooses the item with its access key.
edit_menu() {
  xdotool key alt+e
  sleep 0.3
  xdotool key "$1"
  sleep 0.2
}

open_main_window "$1"
# Someone else's text on the clipboard to begin with.
printf before | xclip -selection clipboard -i
expect_clipboard before "setting the clipboard"

# txtInputFile has the focus when the window opens.
xdotool type --delay 20 hello
xdotool key End shift+Home
edit_menu c
expect_clipboard hello "Alt+E, C with \"hello\" selected"

edit_menu t
expect_clipboard hello "Alt+E, T with \"hello\" selected"

# Cut left the box empty: two pastes give the word twice, and nothing else.
edit_menu p
edit_menu p
xdotool key ctrl+a ctrl+c
expect_clipboard hellohello "the box after Alt+E, T and Alt+E, P twice"

exit_by_menu
echo "$e2e_name: ok"
