#!/usr/bin/env bash
# Checks that a notices file carries a section for every library that the
# given Windows binaries link statically and whose licence asks for its
# notice to travel with copies (or that we list for completeness). A
# library is recognised by what it leaves in a binary that was not yet
# stripped: its symbols, its strings, the source paths of its debug
# information. A binary that shows a MinGW-w64 or GCC runtime marker not in
# the table below fails too, so a library that comes in later is not
# shipped without a look at its licence.
#
#   check-notices.sh NOTICES BINARY...
set -euo pipefail
notices=$1
shift

# Section title in NOTICES ("== TITLE (...) =="), then the extended regular
# expression that finds the library in the strings and symbols of a binary.
libraries=(
  "winpthreads|winpthreads|pthread_(create|mutex_lock|cond_wait)"
  "MinGW-w64 runtime|Mingw-w64 runtime failure|mingw-w64-crt/"
  "gdtoa|mingw-w64-crt/gdtoa|__gdtoa|mingw_pformat|__pformat"
  "libstdc\+\+ and libgcc|St9exception|__gxx_personality|_Unwind_Resume|libgcc_s_"
)
# Anything of the toolchain's libraries at all: the check above must have
# found a library for each of these.
toolchain='mingw-w64-libraries/[a-z0-9_-]+|libstdc\+\+-v3|libgcc/|libgomp|libatomic|libquadmath|libssp'

failures=0
for binary in "$@"; do
  text=$(strings -a "$binary"; nm "$binary" 2>/dev/null || true)
  for entry in "${libraries[@]}"; do
    title=${entry%%|*}
    pattern=${entry#*|}
    if grep -Eq "$pattern" <<<"$text" && ! grep -Eq "^== $title( |$)" "$notices"; then
      echo "check-notices: $binary links ${title//\\/} statically, and $notices has no notice for it" >&2
      failures=$((failures + 1))
    fi
  done
  while IFS= read -r found; do
    case $found in
      mingw-w64-libraries/winpthreads | libstdc++-v3 | libgcc/) ;;
      *) echo "check-notices: $binary holds $found, a library without an entry here" >&2
         failures=$((failures + 1)) ;;
    esac
  done < <(grep -Eo "$toolchain" <<<"$text" | sort -u)
done
[ $failures -eq 0 ]
