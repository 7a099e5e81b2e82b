#!/usr/bin/env bash
# What the shell tells from its command line, its environment and its
# standard streams: a table that cannot be loaded, errors of statements read
# from standard input, an empty result in a pipe, "~" in paths, and a
# TABULO_CODEPAGE that names no charset, or one that does not keep ASCII.
#
#   command_line_test.sh SHELL MODULE
set -uo pipefail
shell=$(realpath "$1")
module=$(realpath "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tabulo-command-line.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir home
cp "$repo/tests/scenarios/data/shelf.tsv" home/shelf.tsv
failures=0

# Each case: a name, the command (run by bash in $work, with $tabulo for
# the shell and its module), the exit status and the output (standard
# output and error together) it must give.
tabulo="$shell --module $module"
cases=(
  "a table that cannot be loaded says why and the shell does not start"
  "\$tabulo no-such.tsv -c rowCount"
  2
  $'error 5: The specified file could not be loaded.\n  no-such.tsv: there is no such file'

  "a missing plugin module says where it was looked for and what to do"
  "\$shell --module \$PWD/none/Tabulo.so -c rowCount"
  2
  "tabulo-shell: no plugin module at $work/none/Tabulo.so; put Tabulo.so beside tabulo-shell, or name it with --module PATH"

  "a table given on the command line is the one .show names"
  "\$tabulo home/shelf.tsv -c .show 2>/dev/null | head -2"
  0
  $'alias     t\ntable     home/shelf.tsv'

  "statements from standard input are numbered in errors"
  "printf 'load home/shelf.tsv\\nbogus\\n' | \$tabulo"
  0
  "stdin:2: error -3: The command specified does not exist. (in: bogus)"

  "an empty result in a pipe prints no line"
  "\$tabulo -c 'load home/shelf.tsv; addPattern Title nothing-like-this; find; results' | wc -l"
  0
  "0"

  "~ in a load path and in a moniker's folder is the home folder"
  "HOME=\$PWD/home \$tabulo -c 'load ~/shelf.tsv; rowCount; .moniker %h% ~; load %h%/shelf.tsv; rowCount'"
  0
  $'8\n8'

  "a TABULO_CODEPAGE that names no charset is reported"
  "TABULO_CODEPAGE=BOGUS \$tabulo -c rowCount"
  0
  $'tabulo-shell: TABULO_CODEPAGE=BOGUS is not a charset this system knows that keeps ASCII as single bytes and no control or path byte inside a character; the plugin reads table files as UTF-8\n0'

  "a TABULO_CODEPAGE whose charset does not keep ASCII is reported alike, and paths stay whole"
  "TABULO_CODEPAGE=UTF-16LE \$tabulo -c 'load home/shelf.tsv; rowCount'"
  0
  $'tabulo-shell: TABULO_CODEPAGE=UTF-16LE is not a charset this system knows that keeps ASCII as single bytes and no control or path byte inside a character; the plugin reads table files as UTF-8\n8'

  "a stateful TABULO_CODEPAGE (a character could hold '/' or make '..') is reported alike"
  "TABULO_CODEPAGE=ISO-2022-JP \$tabulo -c 'load home/shelf.tsv; rowCount'"
  0
  $'tabulo-shell: TABULO_CODEPAGE=ISO-2022-JP is not a charset this system knows that keeps ASCII as single bytes and no control or path byte inside a character; the plugin reads table files as UTF-8\n8'

  "a long TABULO_CODEPAGE with control characters is cut and shown printable"
  "TABULO_CODEPAGE=\$'\\e[2J'\$(printf 'X%.0s' {1..100}) \$tabulo -c rowCount"
  0
  $'tabulo-shell: TABULO_CODEPAGE=?[2JXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX... is not a charset this system knows that keeps ASCII as single bytes and no control or path byte inside a character; the plugin reads table files as UTF-8\n0'
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]}
  output=$(shell=$shell tabulo=$tabulo bash -c "${cases[i + 1]}" 2>&1)
  status=$?
  if [ "$status" == "${cases[i + 2]}" ] && [ "$output" == "${cases[i + 3]}" ]; then
    echo "ok    $name"
  else
    echo "FAIL  $name: ${cases[i + 1]}"
    echo "  expected status ${cases[i + 2]} and:"; printf '%s\n' "${cases[i + 3]}" | sed 's/^/    | /'
    echo "  actual status $status and:"; printf '%s\n' "$output" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "command_line_test: $failures case(s) failed" >&2; exit 1; }
