#!/usr/bin/env bash
# The shell reads statements as Unicode however they come: from its command
# line, from a script file saved with a UTF-8 mark, as plain UTF-8 or in the
# system's narrow charset, and from standard input. Each way runs the same
# search over a table whose names have trail bytes 0x5C and 0x7C in
# Shift-JIS (表, ソ, 能, ポ) and must print the same rows.
#
#   script_encoding_test.sh CHARSET SHELL...
#
# CHARSET is the narrow charset of the run, as iconv names it: the table and
# the unmarked narrow script are written in it. SHELL... runs the shell (a
# native one with UTF-8; under Wine with the ANSI code page that the locale
# variables choose, e.g. LC_ALL=ja_JP.UTF-8 and SHIFT_JIS).
set -euo pipefail
charset=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/tabulo-script-encoding.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'Name\tNote\n表\tソフト\n能力\tポスト\nabc\tdef\n' | iconv -f UTF-8 -t "$charset" > names.tsv
statements='load names.tsv
addPattern Name 表
addPattern Note *ポ*
find
results 0 5'
expected=$(printf '表\tソフト\n能力\tポスト')
printf '%s\n' "$statements" > plain.tsh
printf '\xEF\xBB\xBF%s\r\n' "$statements" > marked.tsh
printf '%s\n' "$statements" | iconv -f UTF-8 -t "$charset" > narrow.tsh

failures=0
check() {  # NAME OUTPUT
  if [ "$2" == "$expected" ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1: expected"; printf '%s\n' "$expected" | sed 's/^/    | /'
    echo "  actual"; printf '%s\n' "$2" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}
# Standard output only, without the CR that Windows programs put before LF.
run() { "$@" 2>/dev/null | tr -d '\r'; }

check "command line" "$(run "$@" -c "${statements//$'\n'/; }")"
check "script with a UTF-8 mark and CR LF" "$(run "$@" -f marked.tsh)"
check "script in plain UTF-8" "$(run "$@" -f plain.tsh)"
if [ "$charset" != "UTF-8" ]; then
  check "script in $charset" "$(run "$@" -f narrow.tsh)"
fi
check "standard input" "$(run "$@" < marked.tsh)"
if [ $failures -ne 0 ]; then
  echo "script_encoding_test: $failures way(s) of input failed under $charset" >&2
  exit 1
fi
