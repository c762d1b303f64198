#!/usr/bin/env bash
# Runs the example installation end to end, on this machine, in a place of its own:
#
#   1. installs what is missing (apt) and builds tambrel, the servers and the CAD
#      stand-in (a Release build, in build/ unless --build-dir says otherwise);
#   2. makes a fresh run directory (demo-run/ in the checkout unless --run-dir says
#      otherwise) with a private registry and runtime directory, and registers every
#      server there (nothing touches the user's own registry, runtime directory or home);
#   3. copies examples/ there as the installation, with its paths pointing at the copy;
#   4. runs tambrel in it twice: execute.steps=add,designate (pass 1 adds and designates
#      parameters and saves every model), then execute.steps=verify (pass 1 regenerates
#      the newest iterations, pass 2 verifies the family-table instances of the generics);
#   5. says where the logs are, and makes sure no process it started is left running.
#
#   scripts/demo.sh [--build-dir DIR] [--run-dir DIR]
#
# Exit status: 0 when both runs of tambrel ended with 0 and nothing was left running.
set -euo pipefail

usage() {
  echo "usage: scripts/demo.sh [--build-dir DIR] [--run-dir DIR]" >&2
  exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=build
run=demo-run
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --run-dir) [ $# -ge 2 ] || usage; run=$2; shift 2 ;;
    -h | --help) usage ;;
    *) usage ;;
  esac
done
cd "$root"
case $build in /*) ;; *) build=$root/$build ;; esac
case $run in /*) ;; *) run=$root/$run ;; esac
bin=$build/bin
# The directory the example files name as the installation's; the copy replaces it.
readonly example_prefix=/opt/tambrel/
# Marks a run directory this script made, so that it only ever removes its own.
readonly marker=.tambrel-demo

say() { printf '== %s\n' "$*"; }
fail() {
  printf 'demo: %s\n' "$*" >&2
  exit 1
}

# The processes started in this run's sandbox: every one of them, and nothing else,
# carries this runtime directory in its environment (this shell does not).
sandbox_pids() {
  [ -n "${runtime:-}" ] || return 0
  grep -lzxF -- "AUTOMATION_RUNTIME_DIR=$runtime" /proc/[0-9]*/environ 2>/dev/null |
    sed -e 's|^/proc/||' -e 's|/environ$||' || true
}

describe() {  # pid -> "pid (name)"
  printf '%s (%s)' "$1" "$(cat "/proc/$1/comm" 2>/dev/null || echo gone)"
}

# Waits up to $1 seconds for the sandbox's processes to end by themselves.
wait_for_sandbox_end() {
  local deadline=$((SECONDS + $1))
  while [ -n "$(sandbox_pids)" ] && [ $SECONDS -lt "$deadline" ]; do sleep 0.5; done
  [ -z "$(sandbox_pids)" ]
}

# Ends what is left of the sandbox's processes, one by one by process id.
end_leftovers() {
  local pid pids
  pids=$(sandbox_pids)
  [ -n "$pids" ] || return 0
  for pid in $pids; do
    echo "demo: ending leftover process $(describe "$pid")" >&2
    kill -TERM "$pid" 2>/dev/null || true
  done
  sleep 2
  for pid in $(sandbox_pids); do
    echo "demo: killing leftover process $(describe "$pid")" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done
  return 1
}

own_runtime=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local status=$?
  end_leftovers || true
  if [ -n "$own_runtime" ]; then rm -rf -- "$own_runtime"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- 1. what is needed ---------------------------------------------------------------
"$root/scripts/install-packages.sh" cmake ninja-build g++ libgtest-dev libgmock-dev

# --- 2. a fresh run directory ----------------------------------------------------------
if [ -e "$run" ]; then
  [ -f "$run/$marker" ] || fail "$run exists and was not made by this script; name another with --run-dir"
  # A previous run that was stopped may have left servers of its sandbox.
  runtime=$(cat "$run/$marker")
  end_leftovers || true
  runtime=""
  rm -rf -- "$run"
fi
mkdir -p -- "$run"
mkdir -p -- "$run/install" "$run/loadpoint/logs" "$run/tmp" "$run/server-logs" "$run/home"
# Endpoints are sockets in the runtime directory, whose paths hold at most 107 bytes:
# a run directory deep down gets a short runtime directory in /tmp instead.
runtime=$run/runtime
if [ ${#runtime} -gt 90 ]; then
  runtime=$(mktemp -d /tmp/tambrel-demo.XXXXXX)
  own_runtime=$runtime
fi
[ -d "$runtime" ] || mkdir -m 700 -- "$runtime"
printf '%s\n' "$runtime" >"$run/$marker"

say "building tambrel, the servers and the CAD stand-in in $build (log: $run/build.log)"
[ -f "$bin/tambrel" ] || say "a first build takes some minutes"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" -j "$(nproc)" --target tambrel genericcad karvo cadobjects watchdog xtop.exe; } \
  >"$run/build.log" 2>&1; then
  tail -n 30 "$run/build.log" >&2
  fail "the build failed; see $run/build.log"
fi

# Every program of the demo runs with this environment: the private registry and
# runtime directory, the CAD adapter's loadpoint, the watchdog's record, the build's
# programs for the CAD start script, and a temporary directory of its own (pass 2 runs
# the CAD system there). The user's home and settings are not used.
in_sandbox() {
  env -u PRO_COMM_MSG_EXE -u XTOP_CONFIG -u XDG_RUNTIME_DIR \
    AUTOMATION_REGISTRY="$run/registry" \
    AUTOMATION_RUNTIME_DIR="$runtime" \
    AUTOMATION_LOG_DIR="$run/server-logs" \
    KARVO_LOADPOINT="$run/loadpoint" \
    WATCHDOG_LOG="$run/watchdog.log" \
    KT_BIN_DIR="$bin" \
    KT_PROFILE_DIR="$run/install" \
    TMPDIR="$run/tmp" \
    HOME="$run/home" \
    XDG_CONFIG_HOME="$run/home/.config" \
    "$@"
}

say "registering the servers in $run/registry"
for server in cadobjects genericcad karvo watchdog; do
  in_sandbox "$bin/$server" -RegServer || fail "$server -RegServer failed"
done

# --- 3. the installation -------------------------------------------------------------
install=$run/install
cp -R "$root/examples/." "$install/"
# Writes $example_prefix as the copy's directory, wherever it occurs (literally: the
# path may hold any character).
relocate() {
  DEMO_FROM=$example_prefix DEMO_TO=$install/ awk '
    BEGIN { from = ENVIRON["DEMO_FROM"]; to = ENVIRON["DEMO_TO"] }
    {
      out = ""; line = $0
      while ((at = index(line, from)) > 0) {
        out = out substr(line, 1, at - 1) to; line = substr(line, at + length(from))
      }
      print out line
    }' "$1" >"$1.new"
  mv -- "$1.new" "$1"
}
relocate "$install/tambrel.ini"
relocate "$install/files.txt"
# Sets execute.steps of the installation's tambrel.ini.
set_steps() {
  DEMO_STEPS=$1 awk '/^execute\.steps=/ { print "execute.steps=" ENVIRON["DEMO_STEPS"]; next } { print }' \
    "$install/tambrel.ini" >"$install/tambrel.ini.new"
  mv -- "$install/tambrel.ini.new" "$install/tambrel.ini"
}

# --- 4. the runs ---------------------------------------------------------------------
# Pass 2 waits while any process named xtop.exe runs on this machine, since it cannot
# tell its own CAD process from another: wait here for those of others to end.
others=$(pgrep -x xtop.exe || true)
if [ -n "$others" ]; then
  say "waiting for other CAD processes (xtop.exe) to end: ${others//$'\n'/ }"
  deadline=$((SECONDS + 300))
  while pgrep -x xtop.exe >/dev/null && [ $SECONDS -lt $deadline ]; do sleep 1; done
  pgrep -x xtop.exe >/dev/null && fail "xtop.exe still runs (tests?); run the demo when it has ended"
fi

statuses=()
run_tambrel() {  # number, execute.steps, what it shows
  local n=$1 steps=$2 status
  set_steps "$steps"
  echo
  say "run $n: tambrel with execute.steps=$steps ($3), in $install"
  set +e
  (cd "$install" && in_sandbox "$bin/tambrel" </dev/null 2>&1) | tee "$run/run-$n.console.txt"
  status=${PIPESTATUS[0]}
  set -e
  # Each run writes its logs afresh: keep this run's.
  mkdir -p -- "$run/run-$n"
  mv -- "$run/run-$n.console.txt" "$run/run-$n/console.txt"
  for log in execute.log designate.log verify.log std.out.log std.err.log; do
    [ -f "$install/$log" ] && cp -- "$install/$log" "$run/run-$n/"
  done
  if [ "$status" -eq 0 ]; then
    say "run $n: tambrel ended with exit status 0"
  elif [ "$status" -eq 255 ]; then
    say "run $n: tambrel ended with exit status 255 (-1): the run stopped or a pass failed; see $run/run-$n/execute.log"
  else
    say "run $n: tambrel ended with exit status $status"
  fi
  statuses+=("$status")
}

run_tambrel 1 add,designate "pass 1 adds and designates parameters and saves each model"
run_tambrel 2 verify "pass 1 regenerates the newest iterations, pass 2 verifies the instances of the generics"

# --- 5. nothing left running, and where things are -------------------------------------
echo
leftover=0
if wait_for_sandbox_end 20; then
  say "every server and CAD process of the demo has ended"
else
  say "processes of the demo still running 20 s after the last run: ending them"
  end_leftovers || true
  leftover=1
  wait_for_sandbox_end 5 || fail "could not end: $(sandbox_pids | tr '\n' ' ')"
fi
# A server that outlived the client that started it leaves its log behind even when it
# wrote nothing.
find "$run/server-logs" -type f -empty -delete
if [ -n "$(ls -A "$run/server-logs")" ]; then
  server_logs="what the servers wrote to standard output and error"
else
  server_logs="what the servers wrote to standard output and error (nothing)"
fi
if [ -n "$own_runtime" ]; then
  runtime_note="$runtime: the private runtime directory, removed at the end"
else
  runtime_note="runtime/                    the private runtime directory (endpoints of running servers)"
fi

echo
say "where to look: $run"
cat <<EOF
  install/                    the installation tambrel ran in: tambrel.ini, the lists, the templates,
                              temp.txt and temp_trail.txt (pass 2's list and trail), and models/ with
                              the iterations the runs saved and the CAD session's std.out and std.err
  run-1/, run-2/              each run's console output and logs: execute.log (settings, file list,
                              summaries), designate.log (pass 1), verify.log (pass 2), std.out.log and
                              std.err.log (copies of the CAD system's output)
  tmp/                        the temporary directory: empty after the run, since each pass 2 replays
                              in a directory of its own there (tambrel-replay-XXXXXX, owner only:
                              verifier_temp.txt, the trails recorded, the CAD output), removed at its end
  watchdog.log                every operation the CAD adapter reported to the watchdog
  loadpoint/logs/proelog.txt  the CAD adapter's own log
  server-logs/                $server_logs
  registry                    the private registry the servers were registered in
  $runtime_note
EOF

for status in "${statuses[@]}"; do [ "$status" -eq 0 ] || exit 1; done
exit "$leftover"
