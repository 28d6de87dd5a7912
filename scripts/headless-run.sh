#!/usr/bin/env bash
# Runs sparkbench on a machine without a display: inside a private virtual X
# server (scripts/xvfb-run.sh), runs the program from BIN_DIR for a few
# seconds, turns the view down with the Up arrow so that all four effects
# are in view, saves a screenshot of the window to PNG_PATH and ends the
# program with Escape; the server goes with it. When the program cannot open
# its window it shows a box titled "Error" and waits for an answer: the run
# saves a picture of the box to PNG_PATH, answers it (Return) and ends with
# exit code 1.
# Usage: headless-run.sh BIN_DIR PNG_PATH
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 BIN_DIR PNG_PATH" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd) || exit 1
png=$2
case "$png" in /*) ;; *) png="$PWD/$png" ;; esac
title="VYX Particle Test  By: Quarnfelt"

for tool in Xvfb xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "headless-run.sh: $tool is missing (bash scripts/deps.sh installs it)" >&2; exit 1; }
done

# The script runs itself again inside the server, which goes when it ends.
if [ -z "${SB_HEADLESS_IN_SERVER:-}" ]; then
  exec bash "$here/xvfb-run.sh" env SB_HEADLESS_IN_SERVER=1 bash "$0" "$bin" "$png"
fi
unset SB_HEADLESS_IN_SERVER

prog=""
code=""
# Waits up to $1 tenths of a second for the program to end. True once it
# has: its exit code is then in $code and there is no program left to stop.
wait_prog() {
  for _ in $(seq 1 "$1"); do
    if ! kill -0 "$prog" 2>/dev/null; then
      wait "$prog"
      code=$?
      prog=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# A program still running when the script ends is stopped (SIGTERM, then
# SIGKILL if that has not ended it within 5 seconds).
cleanup() {
  [ -n "$prog" ] || return 0
  kill "$prog" 2>/dev/null
  wait_prog 50 && return 0
  kill -KILL "$prog" 2>/dev/null
  wait_prog 50
}
trap cleanup EXIT

echo "Running sparkbench in a virtual X server ($DISPLAY) for a few seconds..."
(cd "$bin" && exec ./sparkbench) &
prog=$!

# The error box of a failed window: a top-level window titled "Error".
error_box() {
  xwininfo -root -children 2>/dev/null | awk '$2 == "\"Error\":" { print $1; exit }'
}

win=""
box=""
for _ in $(seq 1 100); do
  win=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  box=$(error_box)
  [ -n "$box" ] && break
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.2
done
if [ -n "$box" ]; then
  sleep 0.5  # drawn
  import -window "$box" "$png" 2>/dev/null && echo "Error box: $png"
  xdotool windowfocus "$box" 2>/dev/null
  xdotool key Return
  if ! wait_prog 100; then
    echo "headless-run.sh: the program could not open its window, showed an error box (answered) and did not end; stopping it" >&2
    exit 1
  fi
  echo "headless-run.sh: the program could not open its window, showed an error box (answered) and ended with exit code $code" >&2
  exit 1
fi
if [ -z "$win" ]; then
  if wait_prog 50; then
    echo "headless-run.sh: the program did not open its window (exit code $code)" >&2
  else
    echo "headless-run.sh: the program did not open its window and did not end; stopping it" >&2
  fi
  exit 1
fi

# The camera starts looking 30 degrees up, where only the snow falls. Holding
# the Up arrow for 2/3 s at 45 degrees per second turns it level, so the
# fire, the fountain and the smoke at the origin come into view.
xdotool windowfocus "$win" 2>/dev/null
sleep 1.5
xdotool keydown Up
sleep 0.67
xdotool keyup Up
sleep 2.5

# The window has no frame (no window manager): it starts at (100, 100).
import -window root -crop 640x480+100+100 +repage "$png"
shot=$?

# Escape stays down until the program has ended: it reads the keys once a
# frame and would miss a press shorter than a frame.
xdotool keydown Escape
wait_prog 100
ended=$?
xdotool keyup Escape
if [ "$ended" -ne 0 ]; then
  echo "headless-run.sh: the program did not end on Escape; stopping it" >&2
  exit 1
fi
if [ "$shot" -ne 0 ]; then
  echo "headless-run.sh: no screenshot taken" >&2
  exit 1
fi
echo "sparkbench ended with exit code $code."
echo "Screenshot: $png"
echo "Frame rate, once a second: $bin/fps.log"
exit "$code"
