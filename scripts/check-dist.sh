#!/usr/bin/env bash
# Checks the zips that make-dist.sh packed, as a person who receives only a
# zip would use them: the file list, the DLL's exports and imports, the
# README's line ends, the version resources, the README's first steps and
# the demo under ANSI code pages 1252 and 932, and the C example built from
# the zip alone with the line it gives (its header and MinGW import library,
# and an import library made from Tabulo.def as README.txt says) and run
# under Wine against the zip's DLL.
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
  prefix="$(cd "${builds[$flavour]}" && pwd)/wine-prefix"
  # Runs a program of the zip under Wine from the folder $1, in the locale
  # $2 (which sets the ANSI code page); its output without CRs.
  in_wine() {
    local folder=$1 locale=$2; shift 2
    (cd "$folder" &&
     LC_ALL=$locale WINEPREFIX="$prefix" WINEDEBUG=-all \
     WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
     timeout 600 xvfb-run -a "$loader" "$@" 2>/dev/null | tr -d '\r')
  }
  # The README's first steps and the demo show the sample's names right
  # under a single-byte and a double-byte ANSI code page: the sample table
  # carries a mark, and redirected output is UTF-8.
  for locale in "C.UTF-8 1252" "ja_JP.UTF-8 932"; do
    set -- $locale
    output=$(in_wine "$folder" "$1" ./tabulo-shell.exe --version) || true
    grep -qF "ANSI code page $2" <<<"$output" || fail "$archive: LC_ALL=$1 did not give code page $2:"$'\n'"$output"
    output=$(printf 'addPattern Title *harbor*\nfind\nresults 0 10 Title,Author\n' |
             in_wine "$folder" "$1" ./tabulo-shell.exe 'examples\books.tsv') ||
      fail "$archive: the README's first steps failed under code page $2"
    grep -qxF $'Harbors and Kingdoms\tBjørn Petrov' <<<"$output" ||
      fail "$archive: the first steps under code page $2 did not print 'Bjørn Petrov':"$'\n'"$output"
    output=$(in_wine "$folder" "$1" ./tabulo-shell.exe -f 'examples\demo.tsh') ||
      fail "$archive: examples\\demo.tsh failed under code page $2"
    grep -qF "Zoë Keel" <<<"$output" || fail "$archive: the demo under code page $2 did not print 'Zoë Keel'"
  done
  ! grep -q "make " "$folder/examples/demo.tsh" || fail "$archive: examples/demo.tsh speaks of make"
  # The C example, built from the zip alone with the very line its comment
  # gives for this width, and once more with every warning an error.
  build_line=$(sed -n 's/^ \*  *\([a-z0-9_]*-w64-mingw32-gcc .*\)$/\1/p' "$folder/examples/host.c" | head -1)
  [[ $build_line == "$triplet-gcc "* ]] || fail "$archive: examples/host.c gives the build line '$build_line'"
  read -ra words <<<"$build_line"
  (cd "$folder" && "${words[@]}") || { fail "$archive: examples/host.c does not build with '$build_line'"; continue; }
  (cd "$folder" && "$triplet-gcc" -std=c99 -Wall -Wextra -Werror -Iinclude -c examples/host.c -o "$work/host.o") ||
    fail "$archive: examples/host.c has warnings"
  # A host linked against an import library made from the zip's Tabulo.def
  # with the dlltool line README.txt gives for this width.
  dlltool_line=$(tr -d '\r' <"$folder/README.txt" | sed -n 's/^ *\([a-z0-9_]*-w64-mingw32-dlltool .*\)$/\1/p' | head -1)
  [[ $dlltool_line == "$triplet-dlltool "* ]] || fail "$archive: README.txt gives the dlltool line '$dlltool_line'"
  own="$work/own-import-library-$flavour"
  mkdir -p "$own"
  cp "$folder/Tabulo.def" "$own/"
  read -ra words <<<"$dlltool_line"
  (cd "$own" && "${words[@]}") || fail "$archive: '$dlltool_line' failed on the zip's Tabulo.def"
  (cd "$folder" && "$triplet-gcc" -Iinclude examples/host.c -L"$own" -lTabulo -loleaut32 -o host-own.exe) ||
    fail "$archive: examples/host.c does not link against the import library made from Tabulo.def"
  for host in host.exe host-own.exe; do
    output=$(in_wine "$folder/examples" C.UTF-8 ../$host books.tsv) || fail "$archive: $host failed"
    for line in "rows in the table: 320" "found: 7" $'The Harbor\'s Secret\tArlo Renwick'; do
      grep -qxF "$line" <<<"$output" || fail "$archive: $host did not print '$line':"$'\n'"$output"
    done
  done
  [ $failures -ne $failures_before ] ||
    echo "check-dist: $archive: files, exports, version resources, import libraries, first steps, demo and the C example are right"
done
[ $failures -eq 0 ] || { echo "check-dist: $failures problem(s)" >&2; exit 1; }
