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
  # -noreset: without it the server starts over whenever its last client leaves (each xdotool
  # call), and a program that connects meanwhile is turned away.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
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
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE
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
  if [[ $status -ne 0 ]]; then
    local log
    for log in program daemons; do
      if [[ -s "$work/$log.log" ]]; then
        echo "--- $log output:" >&2
        cat "$work/$log.log" >&2
      fi
    done
  fi
  rm -rf "$work"
  exit "$status"
}

# Processes a script started in the background, ended when it ends.
helper_pids=()

# Starts the program (its path, then its arguments) in the background; program_pid is its
# process, ended when the script ends.
start_program() {
  "$@" >>"$SIEVIX_E2E_WORK/program.log" 2>&1 &
  program_pid=$!
}

# Waits at most TENTHS tenths of a second for process PID to end; whether it has ended.
# Usage: wait_until_ended PID TENTHS
wait_until_ended() {
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# SIGTERM closes the program as File, Exit does; one that does not end soon is ended by force.
end_program() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
    wait_until_ended "$program_pid" 50 || true
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
}

# Starts a daemon in the background, its output in daemons.log, marked so that it and whatever
# it starts in turn (a bus starts the services asked of it) are ended when the script ends.
start_daemon() {
  SIEVIX_E2E_DAEMON_OF=$SIEVIX_E2E_WORK "$@" >>"$SIEVIX_E2E_WORK/daemons.log" 2>&1 &
  helper_pids+=($!)
}

# Every process that carries this script's mark, by PID (environments are NUL-separated).
marked_daemons() {
  grep -lzxF "SIEVIX_E2E_DAEMON_OF=$SIEVIX_E2E_WORK" /proc/[0-9]*/environ 2>/dev/null |
    sed 's|^/proc/\([0-9]*\)/environ$|\1|' || true
}

end_everything() {
  end_program
  local pid
  for pid in "${helper_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $(marked_daemons); do
    kill "$pid" 2>/dev/null || true
  done
  # Gone before the display server and the private folders go.
  for _ in $(seq 30); do
    [[ -z "$(marked_daemons)" ]] && return 0
    sleep 0.1
  done
  for pid in $(marked_daemons); do
    kill -KILL "$pid" 2>/dev/null || true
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

# Starts the program (its path, then its arguments) and waits for its main window (main_window)
# to be active and to stand at its place.
open_main_window() {
  start_program "$@"
  main_window=$(wait_for_window "$main_title") || fail "the main window did not appear"
  focus_main_window
  wait_until_still "$main_window"
}

# Keys pressed on the keyboard the program reads, and the main window given that keyboard. A
# script whose keyboard or window manager is another one defines its own.
keys() {
  xdotool key "$@"
}
focus_main_window() {
  xdotool windowfocus --sync "$main_window" 2>/dev/null || xdotool windowfocus "$main_window"
}

# Waits for the menu that a key opened; a script that can see a menu open waits for that.
wait_for_menu() {
  sleep 0.3
}

# File, Exit from the keyboard; the program must end by itself. A busy machine can be slow to
# open the menu, and the x then goes elsewhere: Escape, and once more.
exit_by_menu() {
  for _ in 1 2 3; do
    focus_main_window
    keys alt+f
    wait_for_menu
    keys x
    wait_until_ended "$program_pid" 50 && break
    keys Escape Escape
  done
  kill -0 "$program_pid" 2>/dev/null &&
    fail "the program did not end after File, Exit (line ${BASH_LINENO[0]})"
  wait "$program_pid" || fail "the program ended with status $?"
  program_pid=
}

# Waits for the "Process Complete" report of a run (named in the failure) and answers No
# (nothing is opened) by its access key, then waits until the report has gone.
answer_report_with_no() {
  local report
  report=$(wait_for_window "Process Complete") || fail "no Process Complete report for $1"
  xdotool windowfocus --sync "$report"
  sleep 0.2
  xdotool key alt+n
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Process Complete\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
}
