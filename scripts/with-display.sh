#!/usr/bin/env bash
# Runs a command on a fresh virtual display (1920x1080, 24 bit) and stops the
# display afterwards. The command's exit status is kept. The X server picks a
# free display number itself (-displayfd), so parallel runs cannot collide.
# -noreset: by default the server resets whenever its last client leaves and
# refuses connections meanwhile, so a client started right after another one
# ended could not open the display at all.
#
# --screenshot FILE.png: instead of waiting for the command, wait for the
# client's window and its first page, save a picture of it, then stop the
# command (the client closes as on a session's end). The exit status is 0
# when the picture was saved:
#   scripts/with-display.sh --screenshot shot.png ./run.sh
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
shot=""
if [ "${1:-}" = "--screenshot" ]; then
  [ $# -ge 3 ] || { echo "usage: $0 [--screenshot FILE.png] COMMAND..." >&2; exit 64; }
  shot=$(realpath -m "$2")
  shift 2
fi
# A machine that has never built the client may lack the X server.
command -v Xvfb >/dev/null || "$top/scripts/install-deps.sh" || exit 1

number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -f "$number_file"' EXIT
for _ in $(seq 1 200); do
  [ -s "$number_file" ] && break
  kill -0 $xvfb_pid 2>/dev/null || break
  sleep 0.05
done
number=$(tr -dc '0-9' < "$number_file")
[ -n "$number" ] || { echo "the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$number"
if [ -z "$shot" ]; then
  "$@"
  exit
fi

# The command runs in a group of its own, so stopping it reaches everything it
# started (run.sh's demo service too). The picture tool may only be built by
# the command itself (run.sh builds it): it is waited for.
setsid "$@" &
command_pid=$!
tool=${VORNA_WINDOW_SHOT:-$top/build/tools/vorna-window-shot}
until [ -x "$tool" ]; do
  kill -0 $command_pid 2>/dev/null || { echo "the command ended before a picture" >&2; exit 1; }
  sleep 1
done
"$tool" "$shot"
status=$?
[ $status = 0 ] && echo "saved $shot"
kill -TERM -- -$command_pid 2>/dev/null
wait $command_pid 2>/dev/null
exit $status
