#!/usr/bin/env bash
# Builds the fuzz targets for libFuzzer in build-fuzz/ (clang; every library
# instrumented for coverage, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs them one after another, each on a work copy of its seed corpus, for at most
# SECONDS (default 600) or 10 million inputs. Prints a table of executions,
# coverage, time and findings per target; exits non-zero when any target found
# something. Inputs that broke a target are kept in build-fuzz/findings/<name>/,
# the log of each run in build-fuzz/logs/<name>.log.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#
# TARGET is a name such as xtop_trail; without any, every target runs. One target
# runs at a time, so that a run leaves a core to the rest of the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(settings_reader registry_file registrar_script xtop_model_file xtop_trail toolkit_frames runtime_frames
           tambrel_lists tambrel_trail)
fi
max_runs=10000000
# An input that takes longer than this is reported as a finding (a hang).
input_timeout=10

scripts/install-packages.sh clang libclang-rt-14-dev cmake ninja-build libgtest-dev libgmock-dev

build=build-fuzz
# KT_SANITIZE adds the sanitizers to every library; the flag adds libFuzzer's
# coverage instrumentation to every library; the targets link libFuzzer itself.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DKT_FUZZ=ON -DKT_SANITIZE=ON -DKT_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p "$build/logs"
rows=()
status=0
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/logs/$name.log"
  mkdir -p "$work" "$findings"
  # The work corpus keeps what earlier runs found; the seeds are copied in, never written to.
  for seed in "fuzz/corpus/$name"/*; do
    [ -e "$work/$(basename "$seed")" ] || cp "$seed" "$work"/
  done
  before=$(find "$findings" -type f | wc -l)
  echo "== $name: up to ${seconds}s or $max_runs inputs (log: $log)"
  start=$(date +%s)
  rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/${name}_fuzz" -runs="$max_runs" -max_total_time="$seconds" -timeout="$input_timeout" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1 || rc=$?
  elapsed=$(( $(date +%s) - start ))
  after=$(find "$findings" -type f | wc -l)
  # A run that broke on a seed input has no coverage line: those fields stay empty.
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  cov=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  ft=$(grep -o ' ft: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  finding=no
  if [ "$rc" -ne 0 ] || [ "$after" -gt "$before" ]; then
    finding="YES (exit $rc, $((after - before)) new in $findings)"
    status=1
  fi
  rows+=("$(printf '%-18s %12s %7s %8s %8s  %s' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${elapsed}s" "$finding")")
done

echo
printf '%-18s %12s %7s %8s %8s  %s\n' target executions cov ft time finding
for row in "${rows[@]}"; do echo "$row"; done
exit $status
