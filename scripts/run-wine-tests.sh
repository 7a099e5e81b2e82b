#!/usr/bin/env bash
# Runs the Windows test programs of a build directory under Wine, inside a
# virtual X display: the unit tests, the module tests and the scenario suite
# through the Windows shell and module.
#
#   run-wine-tests.sh BUILD_DIR 32|64
#
# Wine's loaders are called directly: /usr/lib/wine/wine64 for 64-bit
# programs (package wine64), /usr/lib/wine/wine for 32-bit ones (package
# wine32:i386, run through qemu user-mode emulation on this kind of machine:
# scripts/setup-wine32.sh). The Wine prefix lives in the build tree. When
# every suite passes, BUILD_DIR/wine-passed records it for make dist.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
width=${2:-64}
case "$width" in
  64) loader=/usr/lib/wine/wine64 ;;
  32) loader=/usr/lib/wine/wine ;;
  *) echo "run-wine-tests: width must be 32 or 64, not '$width'" >&2; exit 2 ;;
esac
if [ ! -x "$loader" ]; then
  echo "run-wine-tests: $loader is missing (make deps installs it)" >&2
  exit 1
fi
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts, and no debugger that would wait on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINESERVER=/usr/lib/wine/wineserver
rm -f "$build/wine-passed"
if [ ! -d "$WINEPREFIX" ]; then
  echo "run-wine-tests: creating the Wine prefix in $WINEPREFIX"
  xvfb-run -a "$loader" wineboot --init >/dev/null 2>&1 || true
fi
status=0
run() {
  echo "== [win$width] $*"
  timeout 900 xvfb-run -a "$loader" "$@" || status=1
}
# Each program runs from the folder that holds the modules.
cd "$build/bin"
scenarios=$(realpath --relative-to=. "$repo/tests/scenarios")
run ./tabulo_unit_tests.exe --gtest_brief=1
run ./tabulo_module_tests.exe --gtest_brief=1
run ./tabulo-shell.exe --check "$scenarios"/*.test
# Tables in double-byte ANSI code pages, and marked files read there too.
LC_ALL=ja_JP.UTF-8 run ./tabulo-shell.exe --check "$scenarios"/codepages/cp932.test "$scenarios"/marked.test \
  "$scenarios"/spreadsheet.test "$scenarios"/unmarked.test
LC_ALL=zh_CN.UTF-8 run ./tabulo-shell.exe --check "$scenarios"/codepages/cp936.test "$scenarios"/marked.test
# Files without a mark against Python's codecs under ANSI code pages 1252
# and 932: UTF-8 read as typed, the rest in the code page.
# Fewer files than natively (each load starts the shell's reading anew
# under Wine): every kind of file and fault still comes many times over.
files=350
large=8
for locale_codec in "C.UTF-8 cp1252" "ja_JP.UTF-8 cp932"; do
  set -- $locale_codec
  echo "== [win$width] unmarked_text_test.py $2 (LC_ALL=$1)"
  LC_ALL=$1 python3 "$repo/tests/oracle/unmarked_text_test.py" ./tabulo-shell.exe Tabulo-test.dll "$2" \
    --run "timeout 900 xvfb-run -a $loader" --windows-paths --files $files --large $large || status=1
done
# The shell's statements as Unicode under double-byte ANSI code pages.
for locale_charset in "ja_JP.UTF-8 SHIFT_JIS" "zh_CN.UTF-8 CP936"; do
  set -- $locale_charset
  echo "== [win$width] script_encoding_test.sh $2 (LC_ALL=$1)"
  LC_ALL=$1 "$repo/tests/shell/script_encoding_test.sh" "$2" \
    timeout 300 xvfb-run -a "$loader" "$build/bin/tabulo-shell.exe" || status=1
done
# The shell at a console: Ctrl-C at the prompt, history, Tab completion.
echo "== [win$width] windows_console_test.py"
(cd "$repo" && timeout 300 xvfb-run -a python3 tests/shell/windows_console_test.py "$loader" \
  "$build/bin/tabulo-shell.exe") || status=1
"$WINESERVER" -k >/dev/null 2>&1 || true
if [ $status -eq 0 ]; then
  date -u +%FT%TZ > "$build/wine-passed"
  echo "run-wine-tests: every win$width suite passed"
else
  echo "run-wine-tests: a win$width suite failed" >&2
fi
exit $status
