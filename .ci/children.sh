# Sourced by the CI scripts, from the top of the tree. Each runs in PID and mount namespaces of its
# own, which the kernel ends with every process and mount in them, SIGKILL included, and writes to
# build/ci, where only the tree's user can write; the next run removes what a SIGKILL left there.
work=$PWD/build/ci

# Stops the script .ci/$1 unless every file of the tree is its user's, but for .git's objects, which
# a clone may share with its origin, and CI's own folder: root's files would stay in a user's tree,
# and Wine refuses another user's prefix.
own_tree() {
  local uid foreign owner user
  uid=$(id -u)
  foreign=$(find . \( -path './.git/*' -o -path ./build/ci -user "$uid" \) -prune -o \
    ! -user "$uid" -print -quit)
  [ -n "$foreign" ] || return 0
  foreign=$PWD/${foreign#./}
  owner=$(stat -c %U "$foreign") user=$(id -un)
  cat >&2 <<EOF
.ci/$1: ${foreign%/.} is $owner's, not $user's. Run it in a clone of $user's own instead, which
$owner makes, sharing no file with this tree, and $user takes over:
  git clone --no-hardlinks -q $PWD /tmp/power-ci    # as $owner
  chown -R $user: /tmp/power-ci && CI=true bash /tmp/power-ci/.ci/$1    # as $user
EOF
  exit 1
}

# Removes the run's folder, then the user that its file builder names: no file outlives its user.
remove_work() {
  local builder=
  [ ! -f "$work/builder" ] || builder=$(<"$work/builder")
  rm -rf --one-file-system "$work"
  [ -z "$builder" ] || ! id -u "$builder" >/dev/null 2>&1 || userdel "$builder"
}

# Runs the script .ci/$1 again in the namespaces, once the tree is its user's, no other CI script
# runs in it and the check $2, if any, passes: with the arguments that follow, no standard input,
# in a session of its own, out of the terminal's signals' reach, and TMPDIR in the run's folder,
# which is /tmp too as root. Then it removes the folder. Inside, it returns at once.
isolate() {
  [ "${POWER_CI_WORK:-}" != "$work" ] || return 0
  local script=$1 check=$2 lock signal status=0 inside
  local namespaces=(--pid --fork --kill-child --mount --mount-proc)
  shift 2
  own_tree "$script"
  exec {lock}<.
  flock -n "$lock" || { echo ".ci/$script: another CI script runs in this tree" >&2 && exit 1; }
  for signal in HUP INT TERM; do
    trap "stop $signal" "$signal"
  done
  remove_work
  mkdir -p build && mkdir -m 0700 "$work" && mkdir -m 1777 "$work/tmp"
  [ -z "$check" ] || "$check" || { remove_work && exit 1; }
  inside=(bash ".ci/$script" "$@")
  if [ "$(id -u)" = 0 ]; then
    # Where the tree is below /tmp, its own path shows it there too.
    inside=(sh -c 'case $PWD in /tmp/*) mkdir -p "$0${PWD#/tmp}" &&
      mount --bind "$PWD" "$0${PWD#/tmp}" ;; esac && mount --rbind "$0" /tmp && exec "$@"' \
      "$work/tmp" "${inside[@]}")
    export TMPDIR=/tmp
  else
    # A user's own namespace, in which they keep their uid, may make the PID namespace.
    namespaces+=(--user --map-current-user)
    export TMPDIR=$work/tmp
  fi
  POWER_CI_WORK=$work setsid setpriv --pdeathsig KILL unshare "${namespaces[@]}" "${inside[@]}" \
    </dev/null &
  inner=$!
  wait "$inner" 2>/dev/null || status=$?
  remove_work
  exit "$status"
}

# SIGKILL to unshare ends its child, the namespaces' first process, a zombie only once all else in
# them has ended; then the folder goes, and the script ends by the signal $1, which neither a second
# signal nor a write to a pipe that a Ctrl-C has closed, as `| tee`'s, cuts short.
stop() {
  trap '' HUP INT TERM PIPE
  set +e
  if [ -n "${inner:-}" ]; then
    local first=
    read -r first 2>/dev/null <"/proc/$inner/task/$inner/children"
    kill -s KILL "$inner"
    wait "$inner" 2>/dev/null
    while [ -n "$first" ] && grep -qs $'^State:\t[^Z]' "/proc/$first/status"; do sleep 0.1; done
  fi
  remove_work
  echo "CI stopped by SIG$1; its folder $work is removed" >&2
  trap - "$1"
  kill -s "$1" $$
}
