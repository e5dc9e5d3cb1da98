#!/usr/bin/env bash
# sievix-cli's parts spread over machines by GNU parallel with --sshlogin: an sshd of the test's
# own, on a free port of 127.0.0.1 with its own keys and configuration in a temporary folder,
# stands for two machines that share the storage; the outputs, one after another, must be the
# whole run's, and the JSON summaries must add up to its counts.
#   parallel_sshlogin_test.sh SIEVIX_CLI
set -euo pipefail
# shellcheck source=tests/cluster/cluster_support.sh
source "$(dirname "$0")/cluster_support.sh"

require_commands parallel ssh ssh-keygen sshd jq python3

work=$(mktemp -d)
sshd_pid='' made_privsep_folder=''
finish() {
  local status=$?
  stop_daemon "$sshd_pid"
  if ((status != 0)) && [[ -f $work/ssh/sshd.log ]]; then
    echo "$test_name: sshd's log:" >&2
    tail -n 20 "$work/ssh/sshd.log" >&2
  fi
  [[ -z $made_privsep_folder ]] || rmdir "$made_privsep_folder" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

started=$SECONDS
ssh_folder=$work/ssh
mkdir -m 0700 "$ssh_folder"
ssh-keygen -q -t ed25519 -N '' -C sievix-test-host -f "$ssh_folder/host_key"
ssh-keygen -q -t ed25519 -N '' -C sievix-test-client -f "$ssh_folder/client_key"
cp "$ssh_folder/client_key.pub" "$ssh_folder/authorized_keys"
port=$(free_port)
user=$(id -un)
cat >"$ssh_folder/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_folder/host_key
PidFile $ssh_folder/sshd.pid
AuthorizedKeysFile $ssh_folder/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
CONF
# Two names for the one sshd: two machines that share the storage.
{
  for name in node-a node-b; do
    echo "Host $name"
    echo "  HostName 127.0.0.1"
    echo "  Port $port"
    echo "  User $user"
    echo "  HostKeyAlias sievix-test-node"
    echo "  IdentityFile $ssh_folder/client_key"
    echo "  IdentitiesOnly yes"
    echo "  UserKnownHostsFile $ssh_folder/known_hosts"
    echo "  StrictHostKeyChecking yes"
    echo "  BatchMode yes"
    echo "  LogLevel ERROR"
  done
} >"$ssh_folder/ssh_config"
echo "sievix-test-node $(cut -d' ' -f1,2 "$ssh_folder/host_key.pub")" >"$ssh_folder/known_hosts"
# sshd started by root wants its privilege separation folder, which only a running system's
# ssh service would have made.
if [[ $(id -u) -eq 0 && ! -d /run/sshd ]]; then
  mkdir -m 0755 /run/sshd
  made_privsep_folder=/run/sshd
fi
"$(command -v sshd)" -D -e -f "$ssh_folder/sshd_config" 2>"$ssh_folder/sshd.log" &
sshd_pid=$!
ssh_command=(ssh -F "$ssh_folder/ssh_config")
wait_until 10 "sshd" "${ssh_command[@]}" node-a true
echo "$test_name: sshd up in $((SECONDS - started)) s"

# The shared storage, the input's name with a blank in it.
data=$work/data
mkdir "$data"
input="$data/big log.txt"
make_input "$input"
run_whole "$input" "$data"

# As the README's recipe has it: one job for each part, on whichever machine is free; the
# command is a string that each machine's shell reads, so the names in it are quoted for it.
# parallel's own files go into the test's folder, not the home folder.
job="$(printf %q "$cli") --part={}/$parts --summary=json -j2 ${conditions[*]} $(printf %q "$input")"
job+=" $(printf %q "$data")/out.{}.log 2> $(printf %q "$data")/summary.{}.json"
seq "$parts" | HOME=$work parallel --ssh "${ssh_command[*]}" --sshlogin 1/node-a,1/node-b "$job" ||
  fail "a job failed"
logins=$(grep -c "Accepted publickey" "$ssh_folder/sshd.log" || true)
((logins > parts)) || fail "the jobs did not log in through sshd ($logins logins for $parts parts)"
check_parts "$data"
echo "$test_name: done in $((SECONDS - started)) s"
