#!/usr/bin/env bash
# Runs the Windows test programs of a build directory under Wine, inside a
# virtual X display. The Wine prefix lives in the build tree.
set -euo pipefail
build=$(cd "$1" && pwd)
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts, and no debugger that would wait on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine_cmd=$(command -v wine || true)
if [ -z "$wine_cmd" ]; then
  echo "run-wine-tests: wine is not installed" >&2
  exit 1
fi
if [ ! -d "$WINEPREFIX" ]; then
  echo "run-wine-tests: creating the Wine prefix in $WINEPREFIX"
  xvfb-run -a wineboot --init >/dev/null 2>&1 || true
fi
status=0
run() {
  echo "== $*"
  # Each program runs from the folder that holds the modules.
  (cd "$build/bin" && timeout 600 xvfb-run -a "$wine_cmd" "$@") || status=1
}
run ./tabulo_unit_tests.exe --gtest_brief=1
run ./tabulo_module_tests.exe --gtest_brief=1
# The scenario suite through the Windows shell and module; the glob is
# taken from the folder of the programs.
echo "== tabulo-shell.exe --check tests/scenarios/*.test"
(cd "$build/bin" && timeout 600 xvfb-run -a "$wine_cmd" ./tabulo-shell.exe --check ../../../tests/scenarios/*.test) || status=1
wineserver -k >/dev/null 2>&1 || true
exit $status
