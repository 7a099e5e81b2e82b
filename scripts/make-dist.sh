#!/usr/bin/env bash
# Packs the Windows builds into dist/tabulo-<version>-win32.zip and -win64.zip:
# the module, the shell, the trace monitor, the README and the command
# reference, ready to copy next to a host. Each build must have passed its
# suites under Wine (run-wine-tests.sh writes build/<flavour>/wine-passed).
set -euo pipefail
version=$(sed -n 's/^project(Tabulo VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
for flavour in win32 win64; do
  bin="build/$flavour/bin"
  # Only a build whose suites passed under Wine after it was last linked.
  if [ ! -f "build/$flavour/wine-passed" ] || [ "$bin/Tabulo.dll" -nt "build/$flavour/wine-passed" ]; then
    echo "make-dist: build/$flavour has not passed its suites under Wine since it was built (make wine32 wine)" >&2
    exit 1
  fi
  stage="build/dist/tabulo-$version-$flavour"
  rm -rf "$stage"
  mkdir -p "$stage"
  for file in Tabulo.dll tabulo-shell.exe tabulo-trace.exe; do
    if [ -f "$bin/$file" ]; then cp "$bin/$file" "$stage/"; else echo "make-dist: missing $bin/$file" >&2; exit 1; fi
  done
  cp README.md "$stage/"
  cp docs/commands.md "$stage/" 2>/dev/null || true
  archive="$(pwd)/dist/tabulo-$version-$flavour.zip"
  rm -f "$archive"
  (cd build/dist && cmake -E tar cf "$archive" --format=zip "tabulo-$version-$flavour")
  echo "make-dist: $archive"
done
