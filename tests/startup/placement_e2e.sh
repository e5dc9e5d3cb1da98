#!/usr/bin/env bash
# The main window comes back where it was left: start the real program under a virtual display,
# move its window, quit with File, Exit, start it again and find the window at the same place,
# with the settings file holding the one 32-character entry. Then a stored entry of another size
# opens the window at that size.
#
# Usage: placement_e2e.sh path/to/sievix
# Runs itself again inside xvfb-run; everything it writes goes to a temporary folder. No window
# manager runs under xvfb-run, so a window's frame adds nothing to its position.
set -euo pipefail

program=$(readlink -f "${1:?usage: placement_e2e.sh path/to/sievix}")
caption='Sievix (Line Sifting Utility)'

if [[ -z "${SIEVIX_E2E_WORK:-}" ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/config" "$work/home" "$work/tmp"
  mkdir -m 700 "$work/runtime"
  # Settings, the single-instance socket and sound stay inside the temporary folder, so that
  # neither the user's own settings nor a program started by another test are touched.
  export SIEVIX_E2E_WORK=$work XDG_CONFIG_HOME=$work/config HOME=$work/home TMPDIR=$work/tmp \
    XDG_RUNTIME_DIR=$work/runtime PULSE_SERVER=unix:$work/no-sound-server
  unset QT_QPA_PLATFORM
  status=0
  # SIEVIX_XVFB_SERVER picks the virtual display's number; by default the first free one.
  server=(-a)
  [[ -n "${SIEVIX_XVFB_SERVER:-}" ]] && server=(-n "$SIEVIX_XVFB_SERVER")
  timeout 180 xvfb-run "${server[@]}" -s "-screen 0 1280x1024x24" "$0" "$program" || status=$?
  if [[ $status -ne 0 && -f "$work/program.log" ]]; then
    echo "--- program output:" >&2
    cat "$work/program.log" >&2
  fi
  exit "$status"
fi

work=$SIEVIX_E2E_WORK
settings=$XDG_CONFIG_HOME/Sievix/SIEVIX.INI
pid=

fail() {
  echo "placement_e2e: $*" >&2
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  exit 1
}

# Prints "x y width height" of the window.
geometry() {
  xdotool getwindowgeometry --shell "$1" |
    awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}

# Prints "x y" of the window.
position() {
  local x y
  read -r x y _ < <(geometry "$1")
  echo "$x $y"
}

start_program() {
  "$program" >>"$work/program.log" 2>&1 &
  pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^${caption//[()]/.}\$" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window titled \"$caption\""
}

# Gives the window the focus (which starts its opening transition) and waits until it stands
# still.
settle() {
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  local last='' now
  for _ in $(seq 60); do
    sleep 0.25
    now=$(position "$window")
    [[ "$now" == "$last" ]] && return 0
    last=$now
  done
  fail "the window keeps moving"
}

quit_with_file_exit() {
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key --clearmodifiers x
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; pid=; return 0; }
    sleep 0.1
  done
  fail "File, Exit did not end the program"
}

near() {  # near a b: within two pixels (rounding through 1/1440 inch)
  local d=$(( $1 - $2 ))
  (( d >= -2 && d <= 2 ))
}

# First run: no settings file yet.
start_program
settle
xdotool windowmove --sync "$window" 400 300 2>/dev/null || xdotool windowmove "$window" 400 300
settle
read -r x y < <(position "$window")
if ! { near "$x" 400 && near "$y" 300; }; then
  fail "the window did not move to 400,300 (it is at $x,$y)"
fi
quit_with_file_exit

[[ -f "$settings" ]] || fail "no settings file at $settings"
grep -qx $'\\[Sievix\\]\r\\?' "$settings" || fail "no [Sievix] section in: $(cat -A "$settings")"
entries=$(grep -c '=' "$settings" || true)
[[ "$entries" == 1 ]] || fail "expected one entry, found $entries in: $(cat -A "$settings")"
grep -qE "^${caption//[()]/.}=.{32}"$'\r?$' "$settings" ||
  fail "no 32-character entry keyed \"$caption\" in: $(cat -A "$settings")"

# Second run: the window comes back where it was left.
start_program
settle
read -r x y < <(position "$window")
if ! { near "$x" 400 && near "$y" 300; }; then
  fail "the window came back at $x,$y instead of 400,300"
fi
quit_with_file_exit
echo "placement_e2e: the window came back at $x,$y"

# Third run: an entry of Left 1500, Top 1500, Width 9000 and Height 7000 (1/1440 inch) opens the
# window at 100,100 with 600 x 467 pixels, not at its designed size.
printf '[Sievix]\r\n%s=00001500000015000000900000007000\r\n' "$caption" >"$settings"
start_program
settle
read -r x y width height < <(geometry "$window")
if ! { near "$x" 100 && near "$y" 100; }; then
  fail "the stored entry put the window at $x,$y, not 100,100"
fi
if ! { near "$width" 600 && near "$height" 467; }; then
  fail "the stored entry opened the window at ${width}x$height, not 600x467"
fi
quit_with_file_exit
echo "placement_e2e: the stored size gave ${width}x$height"
