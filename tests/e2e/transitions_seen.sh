#!/usr/bin/env bash
# The transitions can be seen: the positions the X server gives the main window while it slides
# in, and the About window while it slides in and out, are spread out in time (at least 200 ms
# from the first to the last), not sent back to back. xev records every move of a top-level
# window, each stamped with the time it came.
#   transitions_seen.sh PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")"

readonly least_span_ms=200 least_moves=10
moves=$SIEVIX_E2E_WORK/moves

# Every ConfigureNotify line of xev as "seconds window x y", stamped when it comes.
stamp_moves() {
  while IFS= read -r line; do
    if [[ "$line" =~ window\ (0x[0-9a-f]+),\ \((-?[0-9]+),(-?[0-9]+)\),\ width ]]; then
      printf '%s %s %s %s\n' "$EPOCHREALTIME" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
        "${BASH_REMATCH[3]}"
    fi
  done >"$moves"
}

# The moves of one window along one axis (x or y) in one direction (up or down): how many,
# and how many milliseconds from the first to the last.
movement() {
  local window=$1 axis=$2 direction=$3
  awk -v window="$window" -v axis="$axis" -v direction="$direction" '
    $2 == window {
      value = (axis == "x") ? $3 : $4
      if (seen && value != last && (direction == "up") == (value > last)) {
        if (count++ == 0) first = $1
        lastTime = $1
      }
      seen = 1; last = value
    }
    END { printf "%d %d\n", count, (lastTime - first) * 1000 }' "$moves"
}

expect_seen() {
  local what=$1 count span
  read -r count span < <(movement "${@:2}")
  ((count >= least_moves)) || fail "$what: only $count moves"
  ((span >= least_span_ms)) ||
    fail "$what: $count moves within $span ms: they cannot have been seen"
  echo "$e2e_name: $what: $count moves over $span ms"
}

# Every move of a top-level window: they are the root window's children.
stdbuf -oL xev -root -event substructure > >(stamp_moves) &
helper_pids+=($!)
sleep 0.5  # xev is listening

# The main window slides down into place when it first becomes active.
open_main_window "$1"
main=$(printf '0x%x' "$main_window")

# Help, About: the About window slides in from the left; Enter closes it, upwards.
xdotool key alt+h
sleep 0.3
xdotool key a
sleep 3.5  # the entrance and the picture animation
xdotool key Return
sleep 1.5

# The About window is the other window that moved: the one with the most moves.
about=$(awk -v main="$main" '$2 != main { n[$2]++ } END { for (w in n) print n[w], w }' \
  "$moves" | sort -rn | awk 'NR == 1 { print $2 }')
[[ -n "$about" ]] || fail "no About window moved"

expect_seen "main window sliding down" "$main" y up
expect_seen "About window sliding in" "$about" x up
expect_seen "About window sliding out" "$about" y down

exit_by_menu
echo "$e2e_name: ok"
