# Shared by end-to-end scripts that drive the real program on a virtual display. Source it, then
#   [[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$@"
# runs the calling script again on a private virtual display (Xvfb), in a private home, settings
# and runtime folder with no sound server, and exits with its status; inside, the helpers below
# start and drive the program. The X server picks the first free display itself, so tests
# started at the same time never share one.
# shellcheck shell=bash

readonly main_title="Sievix (Line Sifting Utility)"
e2e_name=$(basename "$0" .sh)
program_pid=
main_window=

fail() {
  echo "$e2e_name: $*" >&2
  exit 1
}

# Starts Xvfb on the first free display, with a cookie of its own in work/xauthority, and sets
# DISPLAY and XAUTHORITY for it; xvfb_pid is the server.
start_virtual_display() {
  local work=$1 number=
  export XAUTHORITY=$work/xauthority
  : >"$XAUTHORITY"
  # A wildcard entry (family ffff, no address, no number): good for whichever display it gets.
  echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $(mcookie)" |
    xauth -f "$XAUTHORITY" nmerge -
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$work/display-number" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    number=$(cat "$work/display-number" 2>/dev/null) || true
    [[ -n "$number" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -n "$number" ]] || { cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=:$number
}

run_on_virtual_display() {
  local work status=0
  work=$(mktemp -d)
  mkdir -p "$work/home" "$work/config"
  mkdir -m 700 "$work/runtime"
  export SIEVIX_E2E_WORK=$work HOME=$work/home XDG_CONFIG_HOME=$work/config \
    XDG_RUNTIME_DIR=$work/runtime PULSE_SERVER=unix:$work/no-sound-server \
    LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  if start_virtual_display "$work"; then
    timeout 120 "$0" "$@" || status=$?
    if ! kill "$xvfb_pid" 2>/dev/null; then
      echo "$e2e_name: the X server on $DISPLAY had ended before the test did:" >&2
      cat "$work/xvfb.log" >&2
    fi
    wait "$xvfb_pid" 2>/dev/null || true
  else
    echo "$e2e_name: the virtual display did not start" >&2
    status=1
  fi
  if [[ $status -ne 0 && -s "$work/program.log" ]]; then
    echo "--- program output:" >&2
    cat "$work/program.log" >&2
  fi
  rm -rf "$work"
  exit "$status"
}

# Processes a script started in the background, ended when it ends.
helper_pids=()

# Starts the program in the background; program_pid is its process, ended when the script ends.
start_program() {
  "$1" >>"$SIEVIX_E2E_WORK/program.log" 2>&1 &
  program_pid=$!
}

# SIGTERM closes the program as File, Exit does; one that does not end soon is ended by force.
end_program() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$program_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
}

end_everything() {
  end_program
  local pid
  for pid in "${helper_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
if [[ -n "${SIEVIX_E2E_WORK:-}" ]]; then
  trap end_everything EXIT
fi

# Waits for a shown top-level window with exactly this title and prints its id. The wait is
# long because a busy machine can take seconds to start a program.
wait_for_window() {
  local id pattern
  pattern="^$(printf '%s' "$1" | sed 's/[][().*^$+?{}|\\]/\\&/g')\$"
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Prints "x y width height" of the window.
geometry() {
  xdotool getwindowgeometry --shell "$1" |
    awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}

# Waits until the window has stood still for half a second (its transition is over).
wait_until_still() {
  local last='' now
  for _ in $(seq 40); do
    sleep 0.25
    now=$(geometry "$1")
    [[ "$now" == "$last" ]] && return 0
    last=$now
  done
  fail "the window keeps moving"
}

# Starts the program and waits for its main window (main_window) to be active and to stand at
# its place.
open_main_window() {
  start_program "$1"
  main_window=$(wait_for_window "$main_title") || fail "the main window did not appear"
  xdotool windowfocus --sync "$main_window" 2>/dev/null || xdotool windowfocus "$main_window"
  wait_until_still "$main_window"
}

# File, Exit from the keyboard; the program must end by itself.
exit_by_menu() {
  xdotool windowfocus --sync "$main_window" 2>/dev/null || xdotool windowfocus "$main_window"
  xdotool key alt+f
  sleep 0.3
  xdotool key x
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after File, Exit"
  wait "$program_pid" || fail "the program ended with status $?"
  program_pid=
}
