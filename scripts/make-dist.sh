#!/usr/bin/env bash
# Packs the Windows builds into dist/tabulo-<version>-win32.zip and -win64.zip,
# what a host author or a script author needs beside a host:
#
#   Tabulo.dll, tabulo-shell.exe, tabulo-trace.exe
#   README.txt (CR LF), LICENSE.txt, CHANGELOG.md
#   docs/       the command reference, the guide to tables and searching,
#               the host integration guide (Markdown, plain text)
#   include/tabulo.h, Tabulo.def
#   libTabulo.dll.a (MinGW) and Tabulo.lib (Microsoft's linker)
#   examples/   the sample table, a shell script, a C host program
#
# Each build must have passed its suites under Wine (run-wine-tests.sh
# writes build/<flavour>/wine-passed).
#
#   make-dist.sh [WIN32_BUILD WIN64_BUILD]   (default: build/win32 build/win64)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
declare -A builds=([win32]=${1:-build/win32} [win64]=${2:-build/win64})
version=$(sed -n 's/^project(Tabulo VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist

# The exports and the bytes of their arguments: 32-bit import libraries
# name __stdcall functions as NAME@BYTES and import them as plain NAME.
declare -A argument_bytes=([OnLoad]=4 [OnUnload]=4 [Get]=8 [Set]=8 [Dispatch]=4 [DispatchSync]=8)
exports=$(sed -n 's/^ *\([A-Za-z]*\) *$/\1/p' src/boundary/Tabulo.def | grep -v EXPORTS)

# The module definition for a width: decorated names for win32, which
# dlltool must be told to strip (-k) from the names it imports, as the DLL
# exports them undecorated.
module_definition() {
  if [ "$1" = win32 ]; then
    echo "; The names carry @BYTES for the linker; Tabulo.dll exports them without."
    echo "; An import library from this file needs dlltool's -k, which drops the @BYTES"
    echo "; from the imported names: i686-w64-mingw32-dlltool -k -d Tabulo.def -D Tabulo.dll -l libTabulo.dll.a"
  fi
  echo "LIBRARY Tabulo.dll"
  echo "EXPORTS"
  for name in $exports; do
    if [ "$1" = win32 ]; then echo "    $name@${argument_bytes[$name]}"; else echo "    $name"; fi
  done
}

crlf() { sed 's/\r*$/\r/' "$1"; }

for flavour in win32 win64; do
  build=${builds[$flavour]}
  bin="$build/bin"
  # Only a build whose suites passed under Wine after it was last linked.
  if [ ! -f "$build/wine-passed" ] || [ "$bin/Tabulo.dll" -nt "$build/wine-passed" ]; then
    echo "make-dist: $build has not passed its suites under Wine since it was built (make wine32 wine)" >&2
    exit 1
  fi
  case $flavour in
    win32) triplet=i686-w64-mingw32; machine=i386; kill_at=-k ;;
    win64) triplet=x86_64-w64-mingw32; machine=i386:x86-64; kill_at= ;;
  esac
  stage="build/dist/tabulo-$version-$flavour"
  rm -rf "$stage"
  mkdir -p "$stage/docs" "$stage/include" "$stage/examples"
  for file in Tabulo.dll tabulo-shell.exe tabulo-trace.exe; do
    if [ -f "$bin/$file" ]; then cp "$bin/$file" "$stage/"; else echo "make-dist: missing $bin/$file" >&2; exit 1; fi
  done
  sed "s/@VERSION@/$version/g; s/@FLAVOUR@/$flavour/g; s/@TRIPLET@/$triplet/g; s/@KILL_AT@/${kill_at:+$kill_at }/g" \
    docs/package-readme.txt | crlf /dev/stdin > "$stage/README.txt"
  crlf LICENSE > "$stage/LICENSE.txt"
  cp CHANGELOG.md "$stage/"
  cp docs/commands.md docs/tables-and-searching.md docs/host-integration.md "$stage/docs/"
  cp include/tabulo.h "$stage/include/"
  cp examples/books.tsv examples/demo.tsh "$stage/examples/"
  # The example's build line names the compiler of the zip's width.
  sed "s/i686-w64-mingw32-gcc/$triplet-gcc/" examples/host.c > "$stage/examples/host.c"
  module_definition $flavour > "$stage/Tabulo.def"
  "$triplet-dlltool" $kill_at -d "$stage/Tabulo.def" -D Tabulo.dll -l "$stage/libTabulo.dll.a"
  llvm-dlltool-14 $kill_at -m $machine -d "$stage/Tabulo.def" -D Tabulo.dll -l "$stage/Tabulo.lib"
  archive="$repo/dist/tabulo-$version-$flavour.zip"
  rm -f "$archive"
  (cd build/dist && cmake -E tar cf "$archive" --format=zip "tabulo-$version-$flavour")
  echo "make-dist: $archive"
done
