#!/usr/bin/env bash
# Packs the Windows builds into dist/tabulo-<version>-win32.zip and -win64.zip:
# the module, the shell, the trace monitor, the README and the command
# reference, ready to copy next to a host.
set -euo pipefail
version=$(sed -n 's/^project(Tabulo VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
for flavour in win32 win64; do
  bin="build/$flavour/bin"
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
