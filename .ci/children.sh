# Sourced by the CI scripts. Each runs its long commands as children in the background, each in a
# process group of its own (set -m), so that a signal to stop reaches the script's trap at once,
# not once the command in the foreground has ended.
set -m
child=
child_is_script=
# How long a child told to stop has before SIGKILL ends what is left of it.
kill_after=5

# Runs the command that follows as the child, with no standard input, and waits for it. Its first
# process is timeout, which passes a signal to stop on to the whole group, then SIGKILL after
# $kill_after s; the kernel sends it SIGTERM when this script dies, even by SIGKILL. A function of
# this script runs in a bash of its own, which gets the script's functions, its variables, in
# lower case as the environment's are not, and its options but job control, and passes none on.
run_child() {
  if declare -F "$1" >/dev/null; then
    local options=" -o ${SHELLOPTS//:/ -o }"
    set -- env "definitions=$(declare -f; declare -p $(compgen -v | grep -x '[a-z][a-z0-9_]*'))
set${options/ -o monitor}" bash -c 'eval "$definitions"; unset definitions; "$@"' bash "$@"
  fi
  child_is_script=
  start_child timeout --kill-after="$kill_after" 0 "$@"
}

# Runs the CI script that follows as the child, as run_child does, but with nothing to cut its
# clean-up short: it ends its own children, and removing its folder may take a minute.
run_script() {
  child_is_script=1
  start_child bash "$@"
}

start_child() {
  local status=0
  setpriv --pdeathsig TERM "$@" </dev/null &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}

# Sends the signal $1 to the child, if one runs: to timeout, which passes it on once, or to the
# whole group of a script, or of any child for SIGKILL, which timeout cannot pass on. Then it waits
# for the first process, which takes at most $kill_after s for a command and its clean-up for a
# script, gives the rest of the group as long, and ends what is left with SIGKILL.
end_child() {
  [ -n "$child" ] || return 0
  local target=$child deadline
  [ -z "$child_is_script" ] && [ "$1" != KILL ] || target=-$child
  kill -s "$1" -- "$target" 2>/dev/null || true
  wait "$child" || true
  deadline=$((SECONDS + kill_after))
  while kill -0 -- "-$child" 2>/dev/null; do
    ((SECONDS < deadline)) || kill -s KILL -- "-$child" 2>/dev/null || true
    sleep 0.1
  done
  child=
}

# Runs the command $1 when the script ends, and on HUP, INT or TERM, after which the script ends by
# that same signal, as its caller expects of a program stopped by one.
on_exit_or_stop() {
  clean_up_command=$1
  trap clean_up EXIT
  for signal in HUP INT TERM; do
    trap "clean_up $signal" "$signal"
  done
}

# Neither a second signal, nor a write to a pipe that the same Ctrl-C has closed, as that of
# `| tee`, nor a command of it that fails, cuts the clean-up short. As the init of a PID namespace,
# which ignores the signal that it sends itself, the script exits as bash does when one ends it.
clean_up() {
  trap '' HUP INT TERM PIPE
  trap - EXIT
  set +e
  eval "$clean_up_command"
  [ -n "${1:-}" ] || return 0
  trap - "$1"
  kill -s "$1" $$
  exit $((128 + $(kill -l "$1")))
}

# The start time of the process $1, in clock ticks since the machine started: with the pid, it
# names the process for good, where a pid alone may be reused.
started_at() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  set -- ${stat##*) }
  echo "${20}"
}

# Makes the folder power-ci-$1.PID-START.XXXXXXXX in TMPDIR, whose name says which run of which
# script owns it, and prints its path. First it removes each such folder of this user's whose
# owner has gone, as one that SIGKILL ended leaves it.
own_folder() {
  local folder owner
  for folder in "${TMPDIR:-/tmp}"/power-ci-*.*-*.*; do
    [ -d "$folder" ] && [ ! -L "$folder" ] && [ -O "$folder" ] || continue
    owner=${folder##*/}
    owner=${owner#*.}
    owner=${owner%.*}
    [ "$(started_at "${owner%-*}")" = "${owner#*-}" ] || remove_folder "$folder"
  done
  mktemp -d -t "power-ci-$1.$$-$(started_at $$).XXXXXXXX"
}

# Removes the folder $1 with all that is mounted at or below it, and first the user whose name its
# file user-name holds, if any; where that user cannot go yet, the folder stays for a later run.
remove_folder() {
  local user target
  if [ -f "$1/user-name" ] && user=$(cat "$1/user-name") && id -u "$user" >/dev/null 2>&1; then
    userdel "$user" >&2 || return 1
  fi
  findmnt --list --noheadings --output TARGET | tac | while IFS= read -r target; do
    case $target in "$1" | "$1"/*) umount --lazy "$target" >&2 ;; esac
  done
  rm -rf --one-file-system "$1"
}
