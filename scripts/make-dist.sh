#!/usr/bin/env bash
# Packs the Windows builds into dist/tabulo-<version>-win32.zip and -win64.zip,
# what a host author or a script author needs beside a host:
#
#   Tabulo.dll, tabulo-shell.exe, tabulo-trace.exe (stripped)
#   README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt (CR LF), CHANGELOG.md
#   docs/       the command reference, the guide to tables and searching,
#               the host integration guide (Markdown, plain text)
#   include/tabulo.h, include/tabulo_list.h (the list format, for C hosts)
#   Tabulo.def
#   libTabulo.dll.a (MinGW) and Tabulo.lib (Microsoft's linker)
#   examples/   the sample table, a shell script, two C host programs
#               (synchronous calls; asynchronous calls and their events)
#
# Beside each, dist/tabulo-<version>-<flavour>-symbols.zip holds what was
# stripped (NAME.debug for each binary, which the binary names in its
# .gnu_debuglink section), for debuggers and crash reports.
#
# Each build must have passed its suites under Wine (run-wine-tests.sh
# writes build/<flavour>/wine-passed), and every library linked into its
# binaries must have its notice in THIRD-PARTY-NOTICES.txt
# (check-notices.sh).
#
#   make-dist.sh [WIN32_BUILD WIN64_BUILD]   (default: build/win32 build/win64)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
declare -A builds=([win32]=${1:-build/win32} [win64]=${2:-build/win64})
version=$(sed -n 's/^project(Tabulo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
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
    win32) triplet=i686-w64-mingw32; machine=i386; kill_at=-k
           programs="The two programs in this package are 32-bit: they run on 32-bit and 64-bit Windows." ;;
    win64) triplet=x86_64-w64-mingw32; machine=i386:x86-64; kill_at=
           programs="The two programs in this package are 64-bit: they run on 64-bit Windows only." ;;
  esac
  binaries="Tabulo.dll tabulo-shell.exe tabulo-trace.exe"
  for file in $binaries; do
    [ -f "$bin/$file" ] || { echo "make-dist: missing $bin/$file" >&2; exit 1; }
  done
  # The libraries in the binaries, read before they are stripped.
  (cd "$bin" && "$repo/scripts/check-notices.sh" "$repo/THIRD-PARTY-NOTICES.txt" $binaries) || {
    echo "make-dist: THIRD-PARTY-NOTICES.txt lacks a notice for a library linked into $bin" >&2
    exit 1
  }
  stage="build/dist/tabulo-$version-$flavour"
  symbols="build/dist/tabulo-$version-$flavour-symbols"
  rm -rf "$stage" "$symbols"
  mkdir -p "$stage/docs" "$stage/include" "$stage/examples" "$symbols"
  for file in $binaries; do
    cp "$bin/$file" "$stage/"
    "$triplet-objcopy" --only-keep-debug "$stage/$file" "$symbols/$file.debug"
    "$triplet-strip" --strip-all "$stage/$file"
    (cd "$symbols" && "$triplet-objcopy" --add-gnu-debuglink="$file.debug" "$repo/$stage/$file")
  done
  sed "s/@VERSION@/$version/g; s/@FLAVOUR@/$flavour/g; s/@TRIPLET@/$triplet/g; s/@KILL_AT@/${kill_at:+$kill_at }/g; s/@PROGRAMS@/$programs/g" \
    docs/package-readme.txt | crlf /dev/stdin > "$stage/README.txt"
  crlf LICENSE > "$stage/LICENSE.txt"
  crlf THIRD-PARTY-NOTICES.txt > "$stage/THIRD-PARTY-NOTICES.txt"
  # The zip's changelog begins with the zip's own version: a section of
  # work not yet released is left out.
  awk '/^## Unreleased/ { skip = 1; next } /^## / { skip = 0 } !skip' CHANGELOG.md >"$stage/CHANGELOG.md"
  cp docs/commands.md docs/tables-and-searching.md docs/host-integration.md "$stage/docs/"
  cp include/tabulo.h include/tabulo_list.h "$stage/include/"
  cp examples/books.tsv examples/demo.tsh "$stage/examples/"
  # The examples' build lines name the compiler of the zip's width.
  for example in host.c host_async.c; do
    sed "s/i686-w64-mingw32-gcc/$triplet-gcc/" "examples/$example" > "$stage/examples/$example"
  done
  module_definition $flavour > "$stage/Tabulo.def"
  "$triplet-dlltool" $kill_at -d "$stage/Tabulo.def" -D Tabulo.dll -l "$stage/libTabulo.dll.a"
  llvm-dlltool-14 $kill_at -m $machine -d "$stage/Tabulo.def" -D Tabulo.dll -l "$stage/Tabulo.lib"
  archive="$repo/dist/tabulo-$version-$flavour.zip"
  rm -f "$archive"
  (cd build/dist && cmake -E tar cf "$archive" --format=zip "tabulo-$version-$flavour")
  echo "make-dist: $archive"
  archive="$repo/dist/tabulo-$version-$flavour-symbols.zip"
  rm -f "$archive"
  (cd build/dist && cmake -E tar cf "$archive" --format=zip "tabulo-$version-$flavour-symbols")
  echo "make-dist: $archive"
done
