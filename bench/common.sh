# Shared by the benchmark scripts, which source it after changing to the repository's root.
# shellcheck shell=bash

scratch=${TMPDIR:-/tmp}

# The middle one of the numbers on standard input, one per line.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# The wall time of one command, run directly (no shell in between), in microseconds. Its output
# goes to $bench_output (nowhere unless that is set), its messages nowhere. The output left by
# the command before is emptied before the clock starts, so that no command pays for freeing it.
microseconds() {
  local start end
  [[ -z ${bench_output:-} ]] || : >"$bench_output"
  start=${EPOCHREALTIME/./}
  "$@" >"${bench_output:-/dev/null}" 2>/dev/null
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

# The same in milliseconds.
milliseconds() { echo $(($(microseconds "$@") / 1000)); }

# The wall time, in milliseconds, of one shell command line that writes to the file output
# names; the output is emptied before the clock starts.
shell_milliseconds() {
  : >"$2"
  milliseconds bash -c "$1"
}

# The peak resident memory of one command (GNU time's maximum resident set), in MiB.
peak_mib() {
  local kib
  kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
  echo $(((kib + 512) / 1024))
}

# Puts the file in the state it has after being evicted and read again: written out, its cached
# pages dropped (posix_fadvise DONTNEED, as dd iflag=nocache does), then read once.
read_back() {
  sync "$1"
  dd if="$1" iflag=nocache count=0 status=none
  cat "$1" >/dev/null
}

# The path of the generated log of SIZE MiB with crlf or lf line ends (in english, or the
# LANGUAGE make-log is given), made on first use and kept in the temporary folder for the next
# benchmark. Usage: bench_log SIZE ENDS [LANGUAGE]
bench_log() {
  local log=$scratch/sievix-bench-$1-$2${3:+-$3}.log
  [[ -f $log ]] || bench/make-log "$1" "$log" "$2" ${3:+"$3"}
  echo "$log"
}
