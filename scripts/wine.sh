#!/usr/bin/env bash
# helio_wine (scripts/wine-env.sh) as a program, for callers that cannot
# call a shell function: timeout, taskset, Python. Its output and exit code
# are the Windows program's.
#
#   scripts/wine.sh PROGRAM [ARG ...]
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
helio_wine "$@"
