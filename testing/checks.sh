# Sourced by the test scripts and by scripts/wine-env.sh: checks that, when
# they fail, say how the command ended and what it wrote.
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

helio_checks_failed=${helio_checks_failed:-0}

# An exit code as the shell has it, in hex too, and each way it may be
# read. A Windows program's code reaches the shell through Wine as its low
# byte only: -2 as 254 (0xFE), a stack overflow's status 0xC00000FD as 253;
# a crash also has Wine's debugger write the fault and the stack into the
# output. From 129 to 192 the shell says so of a process ended by a signal
# too, and 124 is what timeout says when its time ran out.
helio_exit_code() {
  local code=$1 hex windows
  hex=$(printf '0x%02X' "$code")
  windows="the low byte of the program's own code or a Windows status ($((code - 256)) is $(printf '0xFFFFFF%02X' "$code")"
  case $hex in
    0xFD) windows+=", 0xC00000FD a stack overflow" ;;
    0x94) windows+=", 0xC0000094 an integer division by zero" ;;
    0x96) windows+=", 0xC0000096 a privileged instruction" ;;
  esac
  windows+=")"
  if [ "$code" -eq 124 ]; then
    echo "exit code 124 ($hex): its time-out ended it, or the program ended with 124 itself"
  elif [ "$code" -gt 128 ] && [ "$code" -le 192 ]; then
    echo "exit code $code ($hex): ended by signal $((code - 128)) (SIG$(kill -l $((code - 128)) 2>/dev/null)), or $windows"
  elif [ "$code" -gt 192 ]; then
    echo "exit code $code ($hex): $windows"
  else
    echo "exit code $code ($hex)"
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
  local what=$1 said status file
  shift
  # Through a file, not a pipe: under Wine a process that the program
  # started (Wine's desktop, its services) holds the program's output after
  # it has ended, and a pipe would be read until that process ends.
  file=$(mktemp) || return 1
  "$@" >"$file" 2>&1 && status=0 || status=$?
  said=$(cat "$file")
  rm -f "$file"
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
