#!/usr/bin/env bash
# Starts the real sievix on a virtual display with a rotated log compressed by gzip, keeps its
# errors by keyboard and checks the plain text written; then again with a UTF-16 file as a
# Windows shell writes it (a byte-order mark, CR LF), whose kept lines must come back in UTF-16
# with the same mark.
#   compressed_and_utf16_run.sh PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
[[ -n "${SIEVIX_E2E_WORK:-}" ]] || run_on_virtual_display "$(realpath "$1")"
work=$SIEVIX_E2E_WORK

# Starts the program on a file, as a file manager's "Open With" does, keeps the lines that
# contain "error" and answers the report with No. The suggested output name ends in ".new".
keep_errors() {
  open_main_window "$1" "$2"
  # The focus is in txtOutputFile; then cmbCondition_0 ("contain"), then txtKeep_0.
  xdotool key Tab Tab
  xdotool type --delay 5 "error"
  sleep 0.2
  xdotool key alt+o
  answer_report_with_no "$2"
  exit_by_menu
}

# The bytes of a file, as od shows them, for comparing and for messages.
bytes_of() { od -An -tx1 -v "$1" | tr -s ' \n' ' '; }

printf 'Dec 14 10:00:01 host kernel: Error on sda\nDec 14 10:00:02 host cron: ok\nDec 14 10:00:03 host app: error again\n' |
  gzip -9 >"$work/syslog.2.gz"
keep_errors "$1" "$work/syslog.2.gz"
expected=$'Dec 14 10:00:01 host kernel: Error on sda\nDec 14 10:00:03 host app: error again\n'
actual=$(cat "$work/syslog.new"; printf x)
[[ "${actual%x}" == "$expected" ]] || fail "unexpected output of the .gz log: $(bytes_of "$work/syslog.new")"

# "ERROR 1", "fine", "error 2" in UTF-16LE with its mark and CR LF line ends.
printf '\xff\xfeE\0R\0R\0O\0R\0 \0001\0\r\0\n\0f\0i\0n\0e\0\r\0\n\0e\0r\0r\0o\0r\0 \0002\0\r\0\n\0' \
  >"$work/windows.txt"
keep_errors "$1" "$work/windows.txt"
printf '\xff\xfeE\0R\0R\0O\0R\0 \0001\0\r\0\n\0e\0r\0r\0o\0r\0 \0002\0\r\0\n\0' >"$work/expected"
[[ "$(bytes_of "$work/windows.new")" == "$(bytes_of "$work/expected")" ]] ||
  fail "unexpected output of the UTF-16 file: $(bytes_of "$work/windows.new")"
echo "compressed_and_utf16_run: ok"
