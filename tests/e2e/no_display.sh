#!/usr/bin/env bash
# Started where no window can be opened, the real sievix says why in one line that points at
# sievix-cli, and ends with status 1 instead of Qt's abort (status 134): with no display at all,
# with an X display that is not there, and with a Wayland display that is not there. --version
# answers without a display.
#   no_display.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# No display server listens at this X display number or Wayland socket.
x_display=:$(((RANDOM % 500) + 2000))
while [[ -e /tmp/.X11-unix/X${x_display#:} ]]; do
  x_display=:$((${x_display#:} + 1))
done

failed=0
# expect WHAT LAST_LINE_START ENVIRONMENT...: the program's last line of standard error begins
# with LAST_LINE_START and names sievix-cli; with no display, it is the only line.
expect() {
  local what=$1 start=$2 status=0 lines
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE HOME="$work" \
    XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$@" \
    timeout 30 "$program" >"$work/out" 2>"$work/err" || status=$?
  lines=$(wc -l <"$work/err")
  if [[ $status -ne 1 ]] || [[ "$(tail -n 1 "$work/err")" != "$start"*"use sievix-cli instead" ]] ||
    { [[ "$what" == "no display" ]] && [[ $lines -ne 1 ]]; } || [[ -s "$work/out" ]]; then
    echo "no_display: $what: status $status, said:" >&2
    cat "$work/err" >&2
    failed=1
  fi
}

expect "no display" "sievix: needs a graphical session"
expect "an X display that is not there" "sievix: cannot open its window on the X display \"$x_display\"" \
  DISPLAY="$x_display"
expect "a Wayland display that is not there" "sievix: cannot open its window: this Wayland session" \
  WAYLAND_DISPLAY=sievix-nowhere

# --version needs no display: the version, the copyright and the licence, as GNU programs say them.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" "$program" --version >"$work/out" 2>"$work/err" ||
  status=$?
if [[ $status -ne 0 || -s "$work/err" ]] || ! head -n 1 "$work/out" | grep -qx 'sievix [0-9]*\.[0-9]*\.[0-9]*' ||
  ! grep -qx 'Licence MIT: the MIT licence <https://opensource.org/license/mit>.' "$work/out"; then
  echo "no_display: --version: status $status, said:" >&2
  cat "$work/out" "$work/err" >&2
  failed=1
fi
[[ $failed -eq 0 ]] && echo "no_display: ok"
exit "$failed"
