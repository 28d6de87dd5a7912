#!/usr/bin/env bash
# Runs a command inside a private virtual X server (Xvfb) on a free display,
# then stops that server: the one way the run command and every test in a
# real X server get their display. There is no window manager, so windows
# have no frame. Usage: xvfb-run.sh COMMAND [ARGS...]
set -u
command -v Xvfb >/dev/null || { echo "xvfb-run.sh: Xvfb is missing (bash scripts/deps.sh installs it)" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
# A 24-bit screen: a lower depth can leave no visual for OpenGL. The server
# writes the number of the display it took to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
# The server goes with this script, however the script ends.
trap 'kill "$xvfb" 2>/dev/null' EXIT
trap 'exit 143' TERM INT
read -r -t 20 num <"$fifo"
rm -f "$fifo"
if [ -z "${num:-}" ]; then
  echo "xvfb-run.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$num"
"$@"
