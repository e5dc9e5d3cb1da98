#!/usr/bin/env bash
# The packages installed with apt-get into a throw-away root, tried from the installed copies,
# and removed again: first the command-line tool alone, then the desktop program beside it.
# check_package.sh starts it in private namespaces; it then runs in three roles:
#   installed_checks.sh --make-root CLI.deb DESKTOP.deb   builds the root and goes on inside it
#   installed_checks.sh --inside CLI.deb DESKTOP.deb      installs, checks, removes (in the root)
#   installed_checks.sh --open-with                       the desktop program on a virtual display
set -euo pipefail

readonly display=51

fail() {
  echo "installed_checks: $*" >&2
  exit 1
}

make_root() {
  local layers root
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
  cp "$1" "$2" "$(dirname "$0")"/{installed_checks.sh,bash_completion_test.py} \
    "$(dirname "$0")/../e2e/virtual_display.sh" "$root/tmp/check/"
  chroot "$root" /tmp/check/installed_checks.sh --inside \
    "/tmp/check/$(basename "$1")" "/tmp/check/$(basename "$2")"
}

apt_get() {
  apt-get -y -q -o Dpkg::Use-Pty=0 "$@" >/tmp/apt.log 2>&1 ||
    fail "apt-get $* failed: $(cat /tmp/apt.log)"
}

is_installed() {
  [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == *" installed" ]]
}

# The packages that PACKAGE's Depends bring, through their own Depends, which are Qt, PulseAudio
# or fonts (read from what is installed, so libraries a package adds later are looked at too).
desktop_packages_under() {
  apt-cache depends --recurse --installed --important "$1" | grep -v '^ ' |
    grep -E '^(libqt|qt[0-9]|libpulse|pulseaudio|fonts-|fontconfig)' || true
}

# Removing PACKAGE leaves none of its files behind.
purge_and_check() {
  local package=$1 files
  files=$(dpkg -L "$package" | grep -v '^/\.$')
  apt_get purge "$package"
  while read -r file; do
    if [[ -L "$file" || (-e "$file" && ! -d "$file") ]]; then
      fail "$file is left after removing $package"
    fi
  done <<<"$files"
}

# PROGRAM --version names the program with the package's VERSION (less its Debian revision), and
# its licence, as the packages' copyright file does.
says_version_and_licence() {
  local program=$1 version=$2 said
  said=$("$program" --version) || fail "$program --version failed"
  [[ $(head -n 1 <<<"$said") == "$program ${version%-*}" ]] ||
    fail "$program --version says: $said; the package is $version"
  grep -q '^Licence MIT: ' <<<"$said" || fail "$program --version names no licence: $said"
  grep -qx 'License: Expat' "/usr/share/doc/$program/copyright" ||
    fail "the copyright file of $program names another licence"
}

inside() {
  local cli_package=$1 desktop_package=$2 package version release_time kept
  version=$(dpkg-deb -f "$cli_package" Version)
  export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 LC_ALL=C.UTF-8
  # A copy installed on the machine itself is removed in the root only.
  for package in sievix sievix-cli; do
    if is_installed "$package"; then apt_get purge "$package"; fi
  done
  # The Recommends would need the network, which the root has none of. Rebuilding the manual
  # pages' index would double the time; `man -w` below finds the pages without it.
  rm -f /var/lib/man-db/auto-update

  # ---- the command-line tool alone ----
  echo "installed_checks: apt-get install $(basename "$cli_package")"
  apt_get install --no-install-recommends "$cli_package"
  ! is_installed sievix || fail "installing sievix-cli installed sievix too"
  ! command -v sievix >/dev/null || fail "sievix is on PATH with sievix-cli alone"
  local brought
  brought=$(desktop_packages_under sievix-cli)
  [[ -z $brought ]] || fail "sievix-cli brings desktop packages with it: ${brought//$'\n'/ }"
  ! ldd /usr/lib/sievix/sievix-cli | grep -Ei 'libQt|libpulse|fontconfig' ||
    fail "sievix-cli loads desktop libraries"

  [[ $(command -v sievix-cli) == /usr/bin/sievix-cli ]] || fail "sievix-cli is not on PATH"
  [[ $(readlink -f /usr/bin/sievix-cli) == /usr/lib/sievix/sievix-cli ]] ||
    fail "/usr/bin/sievix-cli does not lead to /usr/lib/sievix/sievix-cli"
  # The package's version is the program's, with a Debian revision.
  says_version_and_licence sievix-cli "$version"
  kept=$(printf 'alpha keep\r\nbeta\r\ngamma KEEP\r\n' | sievix-cli --contain=keep -q - - | od -c)
  [[ "$kept" == "$(printf 'alpha keep\r\ngamma KEEP\r\n' | od -c)" ]] ||
    fail "a filter run from the installed sievix-cli wrote: $kept"
  [[ $(man -w sievix-cli) == /usr/share/man/man1/sievix-cli.1.gz ]] || fail "man finds no sievix-cli(1)"
  python3 /tmp/check/bash_completion_test.py || fail "bash does not complete sievix-cli"

  # Every file comes dated from the release (the changelog's newest entry), wherever it was
  # built: the version-age reminder counts from that date.
  release_time=$(zcat /usr/share/doc/sievix-cli/changelog.Debian.gz | dpkg-parsechangelog -l - -S Timestamp)
  [[ $(stat -c %Y /usr/lib/sievix/sievix-cli) == "$release_time" ]] ||
    fail "sievix-cli is dated $(stat -c %y /usr/lib/sievix/sievix-cli), not from its release"

  # ---- the desktop program beside it ----
  echo "installed_checks: apt-get install $(basename "$desktop_package")"
  apt_get install --no-install-recommends "$desktop_package"
  # The desktop package's own libraries are seen: the check above can tell.
  [[ $(desktop_packages_under sievix) == *libqt6widgets6* ]] ||
    fail "the Qt that sievix needs is not seen among its Depends"
  [[ $(command -v sievix) == /usr/bin/sievix ]] || fail "sievix is not on PATH"
  says_version_and_licence sievix "$version"
  [[ $(readlink -f /usr/bin/sievix) == /usr/lib/sievix/sievix ]] ||
    fail "/usr/bin/sievix does not lead to /usr/lib/sievix/sievix"
  [[ $(stat -c %Y /usr/lib/sievix/sievix) == "$release_time" ]] ||
    fail "sievix is dated $(stat -c %y /usr/lib/sievix/sievix), not from its release"

  # The desktop finds what the package brings: the manual page, the menu entry for text files and
  # for logs compressed as they are rotated.
  [[ $(man -w sievix) == /usr/share/man/man1/sievix.1.gz ]] || fail "man finds no sievix(1)"
  for type in text/plain text/x-log text/csv application/gzip application/x-xz application/zstd \
    application/x-bzip application/x-lz4; do
    [[ $(gio mime "$type") == *$'\tsievix.desktop'* ]] ||
      fail "Open With does not offer Sievix for $type"
  done

  xvfb-run -n "$display" -s "-screen 0 1024x768x24" /tmp/check/installed_checks.sh --open-with

  # Removing the desktop program leaves the command-line tool working; removing that too leaves
  # nothing of either behind.
  purge_and_check sievix
  [[ $(printf 'keep\n' | sievix-cli --contain=keep -q - -) == keep ]] ||
    fail "sievix-cli no longer works once sievix is removed"
  purge_and_check sievix-cli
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
  local work=/tmp/open-with pid window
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

  # "Open With" as a file manager does it: the menu entry's command for a rotated log, compressed
  # by gzip, whose path has blanks.
  local input="$work/files/server log.2.gz"
  printf 'alpha keep\r\nbeta\r\ngamma KEEP\r\n' | gzip >"$input"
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
  answer_report_with_no "the run from the opened file"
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
  echo "installed_checks: the menu entry opened the compressed log; sounds and help book found"
}

case ${1:-} in
  --make-root) make_root "$2" "$3" ;;
  --inside) inside "$2" "$3" ;;
  --open-with) open_with ;;
  *) fail "usage: installed_checks.sh --make-root CLI.deb DESKTOP.deb" ;;
esac
