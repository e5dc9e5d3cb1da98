#!/usr/bin/env bash
# The package installed with apt-get into a throw-away root, tried from the installed copy, and
# removed again. check_package.sh starts it in private namespaces; it then runs in three roles:
#   installed_checks.sh --make-root PACKAGE.deb   builds the root and goes on inside it
#   installed_checks.sh --inside PACKAGE.deb      installs, checks, removes (in the root)
#   installed_checks.sh --open-with               the desktop program on a virtual display
set -euo pipefail

readonly display=51

fail() {
  echo "installed_checks: $*" >&2
  exit 1
}

make_root() {
  local package=$1 layers root
  # The first process of a new process namespace: everything started below ends with it.
  layers=$(mktemp -d)
  mount -t tmpfs -o mode=0755 throwaway "$layers"
  mkdir "$layers/changes" "$layers/work" "$layers/root"
  root=$layers/root
  mount -t overlay throwaway -o "lowerdir=/,upperdir=$layers/changes,workdir=$layers/work" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"
  mount -t tmpfs -o mode=0755 run "$root/run"
  mkdir -p "$root/tmp/check"
  cp "$package" "$(dirname "$0")"/{installed_checks.sh,bash_completion_test.py} \
    "$(dirname "$0")/../e2e/virtual_display.sh" "$root/tmp/check/"
  chroot "$root" /tmp/check/installed_checks.sh --inside "/tmp/check/$(basename "$package")"
}

inside() {
  local package=$1 version files
  version=$(dpkg-deb -f "$package" Version)
  export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 LC_ALL=C.UTF-8
  # A copy installed on the machine itself is removed in the root only.
  if [[ $(dpkg-query -W -f='${Status}' sievix 2>/dev/null) == *" installed" ]]; then
    apt-get purge -y -q -o Dpkg::Use-Pty=0 sievix >/tmp/apt.log 2>&1 ||
      fail "could not remove the machine's own sievix in the root: $(cat /tmp/apt.log)"
  fi

  # The Recommends would need the network, which the root has none of. Rebuilding the manual
  # pages' index would double the time; `man -w` below finds the pages without it.
  rm -f /var/lib/man-db/auto-update
  echo "installed_checks: apt-get install $(basename "$package")"
  apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 "$package" >/tmp/apt.log 2>&1 ||
    fail "apt-get install failed: $(cat /tmp/apt.log)"

  # Both commands on PATH, from the installed program folder.
  for program in sievix sievix-cli; do
    [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not on PATH"
    [[ $(readlink -f "/usr/bin/$program") == /usr/lib/sievix/$program ]] ||
      fail "/usr/bin/$program does not lead to /usr/lib/sievix/$program"
  done
  [[ $(sievix-cli --version) == "sievix-cli $version" ]] ||
    fail "sievix-cli --version says: $(sievix-cli --version)"
  local kept
  kept=$(printf 'alpha keep\r\nbeta\r\ngamma KEEP\r\n' | sievix-cli --contain=keep -q - - | od -c)
  [[ "$kept" == "$(printf 'alpha keep\r\ngamma KEEP\r\n' | od -c)" ]] ||
    fail "a filter run from the installed sievix-cli wrote: $kept"

  # The desktop finds what the package brings: manual pages, the menu entry for text files,
  # the completion.
  for page in sievix sievix-cli; do
    [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "man finds no $page(1)"
  done
  for type in text/plain text/x-log text/csv; do
    [[ $(gio mime "$type") == *$'\tsievix.desktop'* ]] ||
      fail "Open With does not offer Sievix for $type"
  done
  python3 /tmp/check/bash_completion_test.py || fail "bash does not complete sievix-cli"

  xvfb-run -n "$display" -s "-screen 0 1024x768x24" /tmp/check/installed_checks.sh --open-with

  # Removing leaves nothing of the package behind.
  files=$(dpkg -L sievix | grep -v '^/\.$')
  apt-get purge -y -q -o Dpkg::Use-Pty=0 sievix >/tmp/apt.log 2>&1 ||
    fail "apt-get purge failed: $(cat /tmp/apt.log)"
  while read -r file; do
    [[ -d "$file" && ! -L "$file" ]] && continue
    [[ -e "$file" || -L "$file" ]] && fail "$file is left after removal"
  done <<<"$files"
  [[ ! -e /usr/lib/sievix ]] || fail "/usr/lib/sievix is left after removal"
  echo "installed_checks: ok"
}

# Counts the sounds the server was asked to play so far.
sounds_played() {
  grep -c "'new' on sink-input" /tmp/sound/events || true
}

wait_for_sounds() {
  for _ in $(seq 300); do
    [[ $(sounds_played) -ge $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

open_with() {
  local work=/tmp/open-with program pid window
  # The shared helpers of the end-to-end tests, copied beside this script into the root.
  # shellcheck source=tests/e2e/virtual_display.sh
  source "$(dirname "$0")/virtual_display.sh"
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" /tmp/sound "$work/files"
  mkdir -m 700 "$XDG_RUNTIME_DIR"

  # A sound server of our own with a silent sink: a sound it is asked to play shows that the
  # program found its sound file.
  printf '%s\n' 'load-module module-null-sink sink_name=silent norewinds=1' \
    'load-module module-native-protocol-unix auth-anonymous=1 socket=/tmp/sound/native' \
    >/tmp/sound/server.pa
  pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --disable-shm=yes --log-target=stderr --log-level=error \
    -F /tmp/sound/server.pa 2>/tmp/sound/server.log &
  for _ in $(seq 150); do
    [[ -S /tmp/sound/native ]] && break
    sleep 0.1
  done
  [[ -S /tmp/sound/native ]] || fail "the sound server did not start: $(cat /tmp/sound/server.log)"
  export PULSE_SERVER=unix:/tmp/sound/native
  pactl subscribe >/tmp/sound/events &

  # "Open With" as a file manager does it: the menu entry's command for a file whose path has
  # blanks.
  local input="$work/files/server log.txt"
  printf 'alpha keep\r\nbeta\r\ngamma KEEP\r\n' >"$input"
  gio launch /usr/share/applications/sievix.desktop "$input" >"$work/program.log" 2>&1 ||
    fail "gio could not start the menu entry: $(cat "$work/program.log")"
  window=$(wait_for_window "$main_title") ||
    fail "the main window did not appear; the program wrote: $(cat "$work/program.log")"
  pid=$(pgrep -x sievix) || fail "no sievix process"
  xdotool windowfocus --sync "$window"
  wait_for_sounds 1 || fail "no sound as the main window came in: ClickBg.wav not found"

  # The file is the input and the output name is suggested, with the focus in the output
  # field: two Tabs lead to the first condition's text.
  xdotool key Tab Tab
  xdotool type --delay 5 "keep"
  xdotool key alt+o
  local report
  report=$(wait_for_window "Process Complete") || fail "no Process Complete report"
  xdotool windowfocus --sync "$report"
  xdotool key alt+n  # No, which the button takes a moment to show as pressed
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Process Complete\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  [[ "$(od -c "$work/files/server log.new")" == "$(printf 'alpha keep\r\ngamma KEEP\r\n' | od -c)" ]] ||
    fail "the run from the opened file wrote: $(od -c "$work/files/server log.new" 2>&1)"

  # The help book from the program folder; its title names the window.
  xdotool windowfocus --sync "$window"
  xdotool key F1
  wait_for_window "Sievix Help" >/dev/null || fail "the help book did not open"

  # The About window slides in with the first sound and out with the second one.
  local before
  before=$(sounds_played)
  xdotool windowfocus --sync "$window"
  xdotool key alt+h
  sleep 0.3
  xdotool key a
  wait_for_sounds $((before + 1)) || fail "no sound as the About window came in"
  # The About window is modal and has the focus.
  local about
  about=$(xdotool getwindowfocus)
  [[ "$about" != "$window" ]] || fail "the About window did not take the focus"
  xdotool key Escape
  wait_for_sounds $((before + 2)) || fail "no sound as the About window left: message2.wav not found"
  for _ in $(seq 100); do
    grep -qx "$about" <<<"$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" || break
    sleep 0.1
  done

  # File, Exit ends the program.
  xdotool windowfocus --sync "$window"
  xdotool key alt+f
  sleep 0.3
  xdotool key x
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after File, Exit"
  echo "installed_checks: the menu entry opened the file; sounds and help book found"
}

case ${1:-} in
  --make-root) make_root "$2" ;;
  --inside) inside "$2" ;;
  --open-with) open_with ;;
  *) fail "usage: installed_checks.sh --make-root PACKAGE.deb" ;;
esac
