#!/usr/bin/env bash
# Runs the tests of one build folder under the current display, giving a
# failed test one more try, and then names every test that needed it: a retry
# keeps a rare race with the X server from failing a run, and must never hide
# a new fault. Usage: scripts/run-ctest.sh BUILD_FOLDER [ctest arguments...]
set -uo pipefail
build=$1
shift
log="$build/ctest-output.txt"
ctest --test-dir "$build" --output-on-failure --no-tests=error --repeat until-pass:2 \
  --timeout 600 "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# A result line: "Test #12: Name ....   Passed" or "...***Failed"; a retried
# test has two, the first one failed.
retried=$(awk '
  match($0, /Test +#[0-9]+: [^ ]+/) {
    split(substr($0, RSTART, RLENGTH), part, ": ")
    name = part[2]
    failed = ($0 ~ /\*\*\*/)
    if (!(name in first)) first[name] = failed
    last[name] = failed
  }
  END { for (n in first) if (first[n] && !last[n]) print "  " n }' "$log" | sort)
if [ -n "$retried" ]; then
  echo "Passed only on the second try (look at the first failure's output above):"
  echo "$retried"
fi
exit "$status"
