#!/usr/bin/env bash
# Runs a command inside a private virtual X server (Xvfb) on a free display,
# then stops that server. Usage: xvfb-run.sh COMMAND [ARGS...]
set -u
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
# The server goes with this script, however the script ends.
trap 'kill "$xvfb" 2>/dev/null' EXIT
trap 'exit 143' TERM INT
read -r -t 20 num <"$fifo"
rm -f "$fifo"
if [ -z "${num:-}" ]; then
  echo "xvfb-run.sh: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$num"
"$@"
