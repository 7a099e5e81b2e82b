#!/usr/bin/env bash
# Checks the zips that make-dist.sh packed, as a person who receives only a
# zip would use them: the file list, the DLL's exports and imports, the
# README's line ends, the version resources, and the C example built from
# the zip alone (its header and MinGW import library) and run under Wine
# against the zip's DLL.
#
#   check-dist.sh [WIN32_BUILD WIN64_BUILD]   (default: build/win32 build/win64;
#                                              their Wine prefixes are used)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
declare -A builds=([win32]=${1:-build/win32} [win64]=${2:-build/win64})
version=$(sed -n 's/^project(Tabulo VERSION \([0-9]*\).*/\1/p' CMakeLists.txt)
project_version=$(sed -n 's/^project(Tabulo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
expected_files="CHANGELOG.md
LICENSE.txt
README.txt
Tabulo.def
Tabulo.dll
Tabulo.lib
docs/commands.md
docs/host-integration.md
docs/tables-and-searching.md
examples/books.tsv
examples/demo.tsh
examples/host.c
include/tabulo.h
libTabulo.dll.a
tabulo-shell.exe
tabulo-trace.exe"
work=$(mktemp -d "${TMPDIR:-/tmp}/tabulo-check-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check-dist: $*" >&2; failures=$((failures + 1)); }

for flavour in win32 win64; do
  archive="dist/tabulo-$version-$flavour.zip"
  case $flavour in
    win32) triplet=i686-w64-mingw32; loader=/usr/lib/wine/wine; machine=i386 ;;
    win64) triplet=x86_64-w64-mingw32; loader=/usr/lib/wine/wine64; machine=x86-64 ;;
  esac
  echo "== $archive"
  failures_before=$failures
  (cd "$work" && cmake -E tar xf "$repo/$archive")
  folder="$work/tabulo-$version-$flavour"
  files=$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [ "$files" == "$expected_files" ] || fail "$archive holds other files:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files") || true)"
  ./scripts/check-exports.sh "$folder/Tabulo.dll" || fail "$archive: exports or imports"
  grep -q $'\r$' "$folder/README.txt" && ! grep -q $'[^\r]$' "$folder/README.txt" ||
    fail "$archive: README.txt does not end every line with CR LF"
  # Each binary carries the project's version, in numbers and in text.
  for binary in Tabulo.dll tabulo-shell.exe tabulo-trace.exe; do
    resource=$(python3 scripts/version-resource.py "$folder/$binary" || true)
    for line in "file $project_version.0.0" "product $project_version.0.0" "FileVersion $project_version" \
                "ProductVersion $project_version" "ProductName Tabulo" "CompanyName Quorvik Inc." \
                "OriginalFilename $binary"; do
      grep -qxF "$line" <<<"$resource" || fail "$archive: $binary's version resource lacks '$line'"
    done
  done
  # The import libraries are for the DLL's width.
  objdump -a "$folder/libTabulo.dll.a" | grep -q "file format pe-$machine" ||
    objdump -a "$folder/libTabulo.dll.a" | grep -q "file format pe-i386" || fail "$archive: libTabulo.dll.a"
  for library in libTabulo.dll.a Tabulo.lib; do
    symbols=$(nm "$folder/$library" 2>/dev/null || true)
    for name in OnLoad OnUnload Get Set Dispatch DispatchSync; do
      grep -Eq "__imp__?$name(@[0-9]+)?$" <<<"$symbols" || fail "$archive: $library does not import $name"
    done
  done
  # The C example from the zip alone, run beside the zip's DLL.
  (cd "$folder" && "$triplet-gcc" -std=c99 -Wall -Wextra -Werror -Iinclude examples/host.c \
      -L. -lTabulo -loleaut32 -o host.exe) || { fail "$archive: examples/host.c does not build"; continue; }
  prefix="$(cd "${builds[$flavour]}" && pwd)/wine-prefix"
  output=$(cd "$folder/examples" &&
           WINEPREFIX="$prefix" WINEDEBUG=-all \
           WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
           timeout 600 xvfb-run -a "$loader" ../host.exe books.tsv 2>/dev/null | tr -d '\r') ||
    fail "$archive: host.exe failed"
  for line in "rows in the table: 320" "found: 7" $'The Harbor\'s Secret\tArlo Renwick'; do
    grep -qxF "$line" <<<"$output" || fail "$archive: host.exe did not print '$line':"$'\n'"$output"
  done
  [ $failures -ne $failures_before ] ||
    echo "check-dist: $archive: files, exports, version resources, import libraries and the C example are right"
done
[ $failures -eq 0 ] || { echo "check-dist: $failures problem(s)" >&2; exit 1; }
