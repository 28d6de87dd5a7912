#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program. Without a display it
# runs inside a virtual X server for a few seconds, saves a screenshot to
# sparkbench.png and ends the program with Escape.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=build/default/bin
if [ -n "${DISPLAY:-}" ]; then
  cd "$bin" && exec ./sparkbench
fi
exec bash scripts/headless-run.sh "$bin" "$PWD/sparkbench.png"
