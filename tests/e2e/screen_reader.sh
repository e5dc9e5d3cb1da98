#!/usr/bin/env bash
# What a screen reader finds: the real sievix on a virtual display with the accessibility bus
# running (a private session bus, at-spi2-core), its tree read through AT-SPI by
# screen_reader.py: the names and roles of the controls of the main window, a message box and
# the About window, the order Tab takes, and the status label's news during a run.
#   screen_reader.sh PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")"
work=$SIEVIX_E2E_WORK

# pyatspi belongs to Debian's own Python.
readonly python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null ||
  fail "pyatspi is missing (Debian: python3-pyatspi, at-spi2-core)"

# A session bus of the test's own: without one Qt would start a bus that outlives the test.
start_daemon dbus-daemon --session --nofork --address="unix:path=$work/bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
for _ in $(seq 100); do
  [[ -S "$work/bus" ]] && break
  sleep 0.05
done
# The bus starts at-spi-bus-launcher when asked for the accessibility bus, which it starts in
# turn: Qt finds it ready.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null || fail "the accessibility bus did not start (Debian: at-spi2-core)"

# Qt publishes its tree without waiting for a screen reader to ask.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
open_main_window "$1"
"$python" "$(dirname "$0")/screen_reader.py" "$main_window" "$work" ||
  fail "the screen reader's view is not as it should be"
exit_by_menu
echo "$e2e_name: ok"
