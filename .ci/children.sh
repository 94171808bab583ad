# Sourced by the CI scripts. Each runs its long commands as children in the background, each in a
# process group of its own (set -m), so that a signal to stop reaches the script's trap at once,
# not once the command in the foreground has ended.
set -m
child=

# Runs the command that follows as the child, with no standard input, and waits for it.
run_child() {
  local status=0
  "$@" </dev/null &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}

# Sends the signal $1 to the whole group of the child, if one runs, and waits until all of the
# group has ended: the rest of it ends a little later than its first process.
end_child() {
  [ -n "$child" ] || return 0
  kill -s "$1" -- "-$child" 2>/dev/null || true
  wait "$child" || true
  while kill -0 -- "-$child" 2>/dev/null; do sleep 0.1; done
  child=
}

# Runs the command $1 when the script ends, and on HUP, INT or TERM, after which the script ends by
# that same signal, as its caller expects of a program stopped by one.
on_exit_or_stop() {
  trap "$1" EXIT
  for signal in HUP INT TERM; do
    trap "trap - $signal EXIT; $1; kill -s $signal \$\$" "$signal"
  done
}
