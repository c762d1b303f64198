#!/usr/bin/env bash
# Runs the tests of a Windows build (cmake/toolchains/mingw-w64-x86_64.cmake) under Wine,
# in a Wine prefix of their own that is removed afterwards with everything that ran in it.
#   scripts/wine-ctest.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
build=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kt-wine.XXXXXX")
export WINEPREFIX=$scratch/prefix
# No debug channels, no .NET or HTML engine to offer, no display.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
  # Ends the processes of this prefix only, never others of the same name.
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
wine wineboot -i >/dev/null 2>&1
wineserver -w
ctest --test-dir "$build" --output-on-failure "$@"
