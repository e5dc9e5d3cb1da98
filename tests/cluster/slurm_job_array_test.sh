#!/usr/bin/env bash
# sievix-cli's parts as the tasks of a job array on a real Slurm cluster: a cluster of one node,
# configured in a temporary folder and started and stopped by this script (munged, slurmctld,
# slurmd on free ports), runs `sbatch --array` over the parts of one file; the outputs, one after
# another, must be the whole run's, and the JSON summaries must add up to its counts.
#   slurm_job_array_test.sh SIEVIX_CLI
set -euo pipefail
# shellcheck source=tests/cluster/cluster_support.sh
source "$(dirname "$0")/cluster_support.sh"

require_commands mungekey munged slurmctld slurmd sbatch squeue scontrol sinfo scancel jq python3
# slurmd starts the jobs as their user, which takes root.
[[ $(id -u) -eq 0 ]] || skip "a Slurm node runs as root"

work=$(mktemp -d)
munge_pid='' slurmctld_pid='' slurmd_pid=''
finish() {
  local status=$?
  # Jobs outlive slurmd: cancel them first and wait for the queue to empty.
  if [[ -n $slurmctld_pid ]]; then
    scancel --partition=parts 2>/dev/null || true
    local tries=50
    while [[ -n $(squeue -h 2>/dev/null) ]] && ((--tries > 0)); do sleep 0.1; done
  fi
  stop_daemon "$slurmd_pid"
  stop_daemon "$slurmctld_pid"
  stop_daemon "$munge_pid"
  if ((status != 0)) && [[ -d $work/slurm ]]; then
    echo "$test_name: the cluster's logs:" >&2
    tail -n 20 "$work"/slurm/*.log "$work"/munge/*.log >&2 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

started=$SECONDS
# munge: the key in a folder of its own, the socket in one that everyone may pass through (munged
# refuses any other), both in the test's folder.
chmod 0755 "$work"
mkdir -m 0700 "$work/munge"
mkdir -m 0755 "$work/munge-socket"
mungekey --create --keyfile="$work/munge/munge.key"
socket=$work/munge-socket/munge.socket
munged -F --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/munge/munged.log" >/dev/null 2>&1 &
munge_pid=$!
wait_until 10 "munged's socket" test -S "$socket"

# The cluster: this host alone, without cgroups or accounting.
node=$(hostname -s)
mkdir -p "$work/slurm/state" "$work/slurm/spool"
export SLURM_CONF=$work/slurm/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=sievix-parts
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
ReturnToService=2
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=parts Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -c -f "$SLURM_CONF" >/dev/null 2>&1 &
slurmctld_pid=$!
wait_until 20 "slurmctld" bash -c 'scontrol ping | grep -q UP'
slurmd -D -f "$SLURM_CONF" -N "$node" >/dev/null 2>&1 &
slurmd_pid=$!
wait_until 20 "the node to be idle" bash -c "sinfo -h -n '$node' -o %T | grep -qx idle"
echo "$test_name: cluster up in $((SECONDS - started)) s"

# The shared storage: a folder every task reads and writes, the input's name with a blank in it.
data=$work/data
mkdir "$data"
input="$data/big log.txt"
make_input "$input"
run_whole "$input" "$data"

# The job array, as the README's recipe has it: each task filters its own part on two threads.
cat >"$data/filter-parts.sh" <<SCRIPT
#!/bin/bash
#SBATCH --array=1-$parts
#SBATCH --cpus-per-task=1
#SBATCH --output=/dev/null
part=\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT
"$cli" --part="\$part" --summary=json -j2 ${conditions[*]} "$input" \\
  "$data/out.\$SLURM_ARRAY_TASK_ID.log" 2> "$data/summary.\$SLURM_ARRAY_TASK_ID.json"
SCRIPT
job=$(sbatch --parsable --chdir="$data" "$data/filter-parts.sh")
wait_until 120 "job array $job" bash -c "[[ -z \$(squeue -h -j '$job' 2>/dev/null) ]]"
states=$(squeue -h -j "$job" -t all -o '%i %T' | sort -V)
[[ $(grep -c COMPLETED <<<"$states") -eq $parts ]] ||
  fail "not every task of the array completed: $states"
check_parts "$data"
echo "$test_name: done in $((SECONDS - started)) s"
