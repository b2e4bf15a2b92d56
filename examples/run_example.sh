#!/bin/sh
# Runs an example program and passes when it succeeds and prints what is expected.
#   run_example.sh <expected line> <program> [args...]
#       the line given, among the program's output;
#   run_example.sh --printed-in <doc> <program> [args...]
#       exactly the output the doc shows for it: the doc's first indented block
#       after the prose that follows its first line ending in the program's
#       file name (the command that runs it).
doc=
if [ "$1" = --printed-in ]; then
  doc=$2
  shift 2
  name=$(basename "$1")
  expected=$(awk -v name="/$name" '
    !found { if (length($0) >= length(name) && substr($0, length($0) - length(name) + 1) == name) found = 1; next }
    !prose { if ($0 != "" && $0 !~ /^    /) prose = 1; next }
    /^    / { sub(/^    /, ""); print; printing = 1; next }
    printing { exit }' "$doc")
  [ -n "$expected" ] || { echo "$doc shows no output for $name" >&2; exit 1; }
else
  expected=$1
  shift
fi
out=$("$@") || { printf '%s\n' "$out"; echo "the example failed" >&2; exit 1; }
printf '%s\n' "$out"
if [ -n "$doc" ]; then
  [ "$out" = "$expected" ] || { printf 'the doc shows:\n%s\n' "$expected" >&2; exit 1; }
else
  printf '%s\n' "$out" | grep -qxF -- "$expected" || { echo "missing: $expected" >&2; exit 1; }
fi
