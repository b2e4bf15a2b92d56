#!/bin/sh
# Runs an example program and passes when it succeeds and prints the line given.
#   run_example.sh <expected line> <program> [args...]
expected=$1
shift
out=$("$@") || { printf '%s\n' "$out"; echo "the example failed" >&2; exit 1; }
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -qxF -- "$expected" || { echo "missing: $expected" >&2; exit 1; }
