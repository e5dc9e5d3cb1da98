# Shared by the tests that run sievix-cli's parts under a scheduler: their one argument, free
# ports, waiting, an input file, and the check that the parts make the whole run. Sourced by a
# test that was given the path of sievix-cli as its one argument.
# shellcheck shell=bash

test_name=$(basename "$0" .sh)
cli=$(realpath "${1:?usage: $test_name.sh SIEVIX_CLI}")

# The daemons live in /usr/sbin, which a minimal PATH may lack.
PATH=$PATH:/usr/sbin:/sbin
export LC_ALL=C.UTF-8

# How many parts the tests cut the input into, and the conditions of every run.
parts=5
conditions=(--contain=error --or --contain=é)

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

# Exit status 77: ctest reports the test as skipped.
skip() {
  echo "$test_name: skipped: $*" >&2
  exit 77
}

require_commands() {
  local command
  for command in "$@"; do
    command -v "$command" >/dev/null || skip "$command is missing (scripts/setup installs it)"
  done
}

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs the command every tenth of a second until it succeeds; fails after SECONDS.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local tries=$((seconds * 10))
  until "$@" >/dev/null 2>&1; do
    ((--tries > 0)) || fail "gave up waiting for $what after $seconds s"
    sleep 0.1
  done
}

# Ends a daemon this test started, by its process id, and waits for it to go.
stop_daemon() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  local tries=50
  while kill -0 "$pid" 2>/dev/null && ((--tries > 0)); do sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# A log of about 6 MiB with a byte-order mark, CR LF line ends, accented words, a long line and
# no final line end: every part begins somewhere inside a line.
make_input() {
  awk 'BEGIN {
    printf "\xef\xbb\xbf"
    for (i = 0; i < 120000; i++) {
      if (i == 5000) { for (j = 0; j < 300000; j++) printf "x"; printf "\r\n" }
      level = i % 11 == 0 ? "ERROR" : i % 3 == 0 ? "WARN" : "INFO"
      word = i % 13 == 0 ? "réponse" : "reply"
      printf "2026-12-14 %06d %-5s [svc%d] %s took %d ms%s", i, level, i % 7, word, i % 997,
        i < 119999 ? "\r\n" : ""
    }
  }' >"$1"
}

# The whole run's output and JSON summary, to compare the parts with.
run_whole() {
  local input=$1 folder=$2
  "$cli" --summary=json "${conditions[@]}" "$input" "$folder/whole.log" 2>"$folder/whole.json" ||
    fail "the whole run failed: $(cat "$folder/whole.json")"
}

# Checks that parts 1..$parts in folder (out.K.log, summary.K.json), one after another, are the
# whole run's output, and that their summaries, added up with jq, give its counts.
check_parts() {
  local folder=$1 k
  local outputs=() summaries=()
  for ((k = 1; k <= parts; k++)); do
    outputs+=("$folder/out.$k.log")
    summaries+=("$folder/summary.$k.json")
  done
  cat "${outputs[@]}" >"$folder/joined.log" || fail "a part left no output"
  cmp "$folder/joined.log" "$folder/whole.log" ||
    fail "the parts, one after another, differ from the whole run"
  local totals whole
  totals=$(jq -s -c '{lines_kept: map(.lines_kept) | add,
                      lines_removed: map(.lines_removed) | add,
                      bytes_read: map(.bytes_read) | add}' "${summaries[@]}") ||
    fail "the summaries are not JSON: $(cat "${summaries[@]}")"
  whole=$(jq -c '{lines_kept, lines_removed, bytes_read}' "$folder/whole.json")
  [[ $totals == "$whole" ]] || fail "the parts' summaries add up to $totals, the whole run's are $whole"
  jq -e -s 'map(.error == null and .part.count == '"$parts"') | all' "${summaries[@]}" >/dev/null ||
    fail "a part's summary is not that of a part that succeeded: $(cat "${summaries[@]}")"
  echo "$test_name: $parts parts make the whole run: $totals"
}
