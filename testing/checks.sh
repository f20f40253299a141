# Sourced by the test scripts: checks that, when they fail, say how the
# command ended and what it wrote.
#
#   helio_check WHAT COMMAND...  # runs the command; "ok      WHAT", or
#                                # "FAILED  WHAT" with its exit code and
#                                # its output; returns the command's code
#   helio_step WHAT COMMAND...   # the same, silent when it succeeds: for
#                                # the files a check then reads
#   helio_said CODE OUTPUT       # the exit code and the output, indented
#
# helio_checks_failed counts the failures. HELIO_CHECK_QUIET=1 makes
# helio_check silent on success too.

helio_checks_failed=0

# An exit code as the shell has it. A Windows program's status reaches the
# shell through Wine as its low byte only; a crash also has Wine's debugger
# write the fault and the stack into the output.
helio_exit_code() {
  local code=$1
  if [ "$code" -eq 124 ]; then
    echo "exit code 124: its time-out ended it"
  elif [ "$code" -gt 128 ]; then
    echo "exit code $code: ended by signal $((code - 128))"
  else
    printf 'exit code %d (0x%02X)\n' "$code" "$code"
  fi
}

helio_said() {
  echo "    $(helio_exit_code "$1")"
  if [ -n "$2" ]; then
    printf '%s\n' "$2" | sed 's/^/    | /'
  else
    echo "    (it wrote nothing)"
  fi
}

helio_check() {
  local what=$1 said status
  shift
  said=$("$@" 2>&1)
  status=$?
  if [ "$status" -eq 0 ]; then
    [ -n "${HELIO_CHECK_QUIET:-}" ] || echo "ok      $what"
    return 0
  fi
  echo "FAILED  $what: $*"
  helio_said "$status" "$said"
  helio_checks_failed=$((helio_checks_failed + 1))
  return "$status"
}

helio_step() {
  HELIO_CHECK_QUIET=1 helio_check "$@"
}
