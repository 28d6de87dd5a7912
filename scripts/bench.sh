#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them all.
exec bash "$(dirname "$0")/../bench/run.sh" "$@"
