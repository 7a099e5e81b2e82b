#!/usr/bin/env bash
# Checks the zips that make-dist.sh packed, as a person who receives only a
# zip would use them: the file list, the DLL's exports and imports, the
# README's line ends, the version resources, the README's first steps and
# the demo under ANSI code pages 1252 and 932, and the C examples
# (synchronous calls; asynchronous calls and their events) built from the
# zip alone with the lines they give (its headers and MinGW import library,
# and an import library made from Tabulo.def as README.txt says) and run
# under Wine against the zip's DLL.
#
#   check-dist.sh [WIN32_BUILD WIN64_BUILD]   (default: build/win32 build/win64;
#                                              their Wine prefixes are used)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
declare -A builds=([win32]=${1:-build/win32} [win64]=${2:-build/win64})
project_version=$(sed -n 's/^project(Tabulo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=$project_version
expected_files="CHANGELOG.md
LICENSE.txt
README.txt
THIRD-PARTY-NOTICES.txt
Tabulo.def
Tabulo.dll
Tabulo.lib
docs/commands.md
docs/host-integration.md
docs/tables-and-searching.md
examples/books.tsv
examples/demo.tsh
examples/host.c
examples/host_async.c
include/tabulo.h
include/tabulo_list.h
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
  # The changelog begins with this version and names only files the zip holds.
  first_section=$(grep -m1 '^## ' "$folder/CHANGELOG.md")
  [[ $first_section == "## $version "* || $first_section == "## $version" ]] ||
    fail "$archive: CHANGELOG.md begins with '$first_section', not ## $version"
  for named in $(grep -o '`docs/[^`]*`\|`examples/[^`]*`\|`include/[^`]*`' "$folder/CHANGELOG.md" | tr -d '`' | sort -u); do
    [ -e "$folder/$named" ] || fail "$archive: CHANGELOG.md names $named, which the zip does not hold"
  done
  # What README.txt says of the programs' width is what they are.
  bits=${flavour#win}
  tr -d '\r' <"$folder/README.txt" | tr '\n' ' ' | grep "programs in this package are $bits-bit" >/dev/null ||
    fail "$archive: README.txt does not say the programs are $bits-bit"
  [ "$bits" = 32 ] && architecture="i386," || architecture="i386:x86-64,"
  for program in tabulo-shell.exe tabulo-trace.exe; do
    objdump -f "$folder/$program" | grep -F "architecture: $architecture" >/dev/null ||
      fail "$archive: $program is not a $bits-bit program"
  done
  # The binaries are stripped; what was stripped is in the symbols zip,
  # which each binary names.
  symbols_archive="dist/tabulo-$version-$flavour-symbols.zip"
  (cd "$work" && cmake -E tar xf "$repo/$symbols_archive") || fail "$symbols_archive is missing"
  for binary in Tabulo.dll tabulo-shell.exe tabulo-trace.exe; do
    ! objdump -h "$folder/$binary" | grep -q '\.debug_' || fail "$archive: $binary carries debug information"
    [ -z "$(nm "$folder/$binary" 2>/dev/null)" ] || fail "$archive: $binary carries a symbol table"
    # The section's bytes from objdump's hex columns: the file name, then a zero.
    link=$(objdump -s -j .gnu_debuglink "$folder/$binary" 2>/dev/null |
           sed -n 's/^ *[0-9a-f]\+ \(\([0-9a-f]\{2,8\} \)\{1,4\}\).*/\1/p' | tr -d ' \n' |
           python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.stdin.read()))' | tr '\0' '\n' | head -1 || true)
    [ "$link" = "$binary.debug" ] || fail "$archive: $binary names '$link', not $binary.debug"
    [ -s "$work/tabulo-$version-$flavour-symbols/$binary.debug" ] ||
      fail "$symbols_archive lacks $binary.debug"
    # Debuggers find source files and lines of the binary's own code there.
    case $binary in
      Tabulo.dll) source=exports.cc ;;
      tabulo-shell.exe) source=shell.cc ;;
      tabulo-trace.exe) source=tabulo_trace.cc ;;
    esac
    # (grep reads to the end: with -q it would stop early, and objdump's
    # broken pipe would fail the pipeline.)
    objdump --dwarf=decodedline "$work/tabulo-$version-$flavour-symbols/$binary.debug" 2>/dev/null |
      grep "^$source " >/dev/null || fail "$symbols_archive: $binary.debug has no lines of $source"
  done
  tr -d '\r' <"$folder/THIRD-PARTY-NOTICES.txt" | cmp -s - THIRD-PARTY-NOTICES.txt ||
    fail "$archive: THIRD-PARTY-NOTICES.txt is not the repository's"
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
  in_wine_once() {
    local folder=$1 locale=$2; shift 2
    (cd "$folder" &&
     LC_ALL=$locale WINEPREFIX="$prefix" WINEDEBUG=-all \
     WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
     timeout 600 xvfb-run -a "$loader" "$@" 2>/dev/null | tr -d '\r')
  }
  # Every program run here prints something. A run that printed nothing
  # at all did not get to start (xvfb-run -a now and then loses the race
  # for a display number on a busy machine), and is tried once more.
  in_wine() {
    local output status
    output=$(in_wine_once "$@") && status=0 || status=$?
    if [ -z "$output" ]; then
      output=$(in_wine_once "$@") && status=0 || status=$?
    fi
    printf '%s\n' "$output"
    return $status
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
  # The shell's words: a missing DLL says where it was looked for and what
  # to do; values the plugin would read otherwise than typed are warned of;
  # an unknown command says so whatever follows it.
  output=$(cd "$folder" && LC_ALL=C.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all \
             WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
             timeout 600 xvfb-run -a "$loader" ./tabulo-shell.exe --module 'none\Tabulo.dll' -c rowCount 2>&1 |
             tr -d '\r') || true
  grep -qF "no plugin module at" <<<"$output" && grep -qF "put Tabulo.dll beside tabulo-shell" <<<"$output" ||
    fail "$archive: the shell without a DLL said:"$'\n'"$output"
  output=$(cd "$folder" && LC_ALL=C.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all \
             WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
             timeout 600 xvfb-run -a "$loader" ./tabulo-shell.exe 'examples\books.tsv' \
             -c 'maxRows x; addPattern Title *harbor* exclusive=yes; frobnicate now' 2>&1 | tr -d '\r') || true
  for line in "warning: 'x' for number is not a whole number" \
              "warning: 'yes' for exclusive is none of true, false" \
              "error: unknown command 'frobnicate' (see .help)"; do
    grep -qF "$line" <<<"$output" || fail "$archive: the shell did not say \"$line\":"$'\n'"$output"
  done
  # Without a desktop (here: Wine with no display at all) the demo's
  # asynchronous part still reports, through the shell's message-only
  # window. (tabulo-trace falls back to a message-only monitor too, but
  # Wine without a display makes no child window at all, not even of a
  # message-only one, so its marker child cannot be tried here.)
  output=$(cd "$folder" && env -u DISPLAY LC_ALL=C.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all \
             WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
             timeout 600 "$loader" ./tabulo-shell.exe -f 'examples\demo.tsh' 2>&1 | tr -d '\r') || true
  grep -qxF "firstPage: 0" <<<"$output" && ! grep -q "no window for events" <<<"$output" ||
    fail "$archive: without a display the demo's events did not arrive:"$'\n'"$(tail -5 <<<"$output")"
  # The C examples, each built from the zip alone with the very line its
  # comment gives for this width, and once more with every warning an
  # error, as C99 and as C++.
  for example in host host_async; do
    build_line=$(sed -n 's/^ \*  *\([a-z0-9_]*-w64-mingw32-gcc .*\)$/\1/p' "$folder/examples/$example.c" | head -1)
    [[ $build_line == "$triplet-gcc "* ]] || fail "$archive: examples/$example.c gives the build line '$build_line'"
    read -ra words <<<"$build_line"
    (cd "$folder" && "${words[@]}") || fail "$archive: examples/$example.c does not build with '$build_line'"
    (cd "$folder" && "$triplet-gcc" -std=c99 -pedantic -Wall -Wextra -Werror -Iinclude -c "examples/$example.c" -o "$work/$example.o" &&
                     "$triplet-g++" -x c++ -Wall -Wextra -Werror -Iinclude -c "examples/$example.c" -o "$work/$example.o") ||
      fail "$archive: examples/$example.c has warnings in C or C++"
  done
  # The list helpers of the zip's include/ against the guide's encodings.
  if (cd "$folder" && "$triplet-gcc" -std=c99 -pedantic -Wall -Wextra -Werror -Iinclude \
        "$repo/tests/dist/tabulo_list_test.c" -loleaut32 -o "$work/tabulo_list_test-$flavour.exe"); then
    output=$(in_wine "$work" C.UTF-8 "./tabulo_list_test-$flavour.exe") ||
      fail "$archive: include/tabulo_list.h fails its test:"$'\n'"$output"
  else
    fail "$archive: tests/dist/tabulo_list_test.c does not build against the zip's include/"
  fi
  # A host linked against an import library made from the zip's Tabulo.def
  # with the dlltool line README.txt gives for this width.
  dlltool_line=$(tr -d '\r' <"$folder/README.txt" | sed -n 's/^ *\([a-z0-9_]*-w64-mingw32-dlltool .*\)$/\1/p' | head -1)
  [[ $dlltool_line == "$triplet-dlltool "* ]] || fail "$archive: README.txt gives the dlltool line '$dlltool_line'"
  own="$work/own-import-library-$flavour"
  mkdir -p "$own"
  cp "$folder/Tabulo.def" "$own/"
  read -ra words <<<"$dlltool_line"
  (cd "$own" && "${words[@]}") || fail "$archive: '$dlltool_line' failed on the zip's Tabulo.def"
  (cd "$folder" && "$triplet-gcc" -municode -Iinclude examples/host.c -L"$own" -lTabulo -loleaut32 -o host-own.exe) ||
    fail "$archive: examples/host.c does not link against the import library made from Tabulo.def"
  # Each runs beside the zip's DLL: the same rows, synchronously and as events.
  declare -A expected=(
    [host.exe]=$'rows in the table: 320\nfound: 7\nThe Harbor\'s Secret\tArlo Renwick'
    [host-own.exe]=$'rows in the table: 320\nfound: 7\nThe Harbor\'s Secret\tArlo Renwick'
    [host_async.exe]=$'rc.load = 0\nfound = 7\nrc.found = 0\nThe Harbor\'s Secret\tArlo Renwick\nrc.results = 0')
  # Run as the README says, from the package's folder with no argument;
  # from examples/ with the sample named; and with a copy named outside
  # the ANSI code page (1252, then 932), as the arguments come as UTF-16.
  outside="東京-Zoë.tsv"
  cp "$folder/examples/books.tsv" "$folder/examples/$outside"
  for host in host.exe host-own.exe host_async.exe; do
    [ -f "$folder/$host" ] || continue
    for run in ". C.UTF-8" "examples C.UTF-8 books.tsv" "examples C.UTF-8 $outside" \
               "examples ja_JP.UTF-8 $outside"; do
      set -- $run
      where=$1 locale=$2
      shift 2
      program=./$host
      [ "$where" = . ] || program=../$host
      output=$(in_wine "$folder/$where" "$locale" "$program" "$@") || fail "$archive: $host $* failed"
      while IFS= read -r line; do
        grep -qxF "$line" <<<"$output" ||
          fail "$archive: $host $* (in $where, $locale) did not print '$line':"$'\n'"$output"
      done <<<"${expected[$host]}"
    done
  done
  rm -f "$folder/examples/$outside"
  [ $failures -ne $failures_before ] ||
    echo "check-dist: $archive: files, exports, version resources, import libraries, first steps, demo and the C examples are right"
done
# A DLL of the other width: the 64-bit shell names the mismatch and the zip
# to take instead of LoadLibrary's bare error 193.
prefix="$(cd "${builds[win64]}" && pwd)/wine-prefix"
output=$(cd "$work/tabulo-$version-win64" &&
         WINEPREFIX="$prefix" WINEDEBUG=-all \
         WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINESERVER=/usr/lib/wine/wineserver \
         timeout 600 xvfb-run -a /usr/lib/wine/wine64 ./tabulo-shell.exe \
           --module "..\\tabulo-$version-win32\\Tabulo.dll" -c rowCount 2>&1 | tr -d '\r' || true)
for line in "Tabulo.dll is a 32-bit DLL and this program is 64-bit" "take the Tabulo.dll of the -win64 zip"; do
  grep -qF "$line" <<<"$output" || fail "the 64-bit shell with the 32-bit DLL did not say '$line':"$'\n'"$output"
done
[ $failures -eq 0 ] || { echo "check-dist: $failures problem(s)" >&2; exit 1; }
