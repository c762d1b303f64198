#!/usr/bin/env bash
# Runs the toolkit benchmark of an existing build, pinned to one core together
# with the processes it starts. Builds nothing.
#   bench/toolkit/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/toolkit/run.sh BUILD_DIR}
exec taskset -c 0 "$build/bin/toolkit_bench" "$build/bin"
