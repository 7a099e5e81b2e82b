#!/usr/bin/env bash
# Loads of files without a byte-order mark, the module beside the module as
# it was before files without a mark could read as UTF-8 (the commit below,
# built once under BUILD_DIR/compare/before), in alternating runs: an ASCII
# file, a UTF-8 file, a code page 1252 file and the worst case, a UTF-8 file
# whose very last byte is not UTF-8. Appends a table to bench/RESULTS.md.
#
#   bench/unmarked_loads.sh [BUILD_DIR]      (default build/bench)
set -euo pipefail
build=${1:-build/bench}
data="$build/bench/data"
results=bench/RESULTS.md
runs=${RUNS:-5}
before_commit=2b73f3d
before="$build/compare/before"

cmake --build "$build" -j "$(nproc)" --target tabulo_compare tabulo_bench_data Tabulo >/dev/null
if [ ! -f "$before/build/Tabulo.so" ]; then
  rm -rf "$before" && mkdir -p "$before/src"
  git archive "$before_commit" | tar -x -C "$before/src"
  cmake -S "$before/src" -B "$before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_BUILD_TESTS=OFF \
    -DTABULO_BUILD_HOST=OFF >/dev/null
  cmake --build "$before/build" -j "$(nproc)" --target Tabulo >/dev/null
fi

source_table="$data/books_1m.tsv"
ascii="$data/unmarked-ascii.tsv"
cp1252="$data/unmarked-cp1252.tsv"
worst="$data/unmarked-utf8-bad-end.tsv"
if [ ! -s "$worst" ] || [ "$worst" -ot "$source_table" ]; then
  LC_ALL=C tr '\200-\377' 'e' < "$source_table" > "$ascii"
  iconv -f UTF-8 -t WINDOWS-1252 "$source_table" > "$cp1252"
  { cat "$source_table"; printf 'x\tBj\xf8'; } > "$worst"
fi

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
median_of() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }
load_ms() {  # CODEPAGE MODULE FILE
  local line
  line=$(TABULO_CODEPAGE="$1" "$build/bench/tabulo_compare" "$2" "$3")
  field load_ms "$line"
}

# name | file | charset now | charset before | goal
cases=(
  "ASCII, code page 1252|$ascii|WINDOWS-1252|WINDOWS-1252|1.02"
  "UTF-8, code page 1252 (before: the same file read as UTF-8)|$source_table|WINDOWS-1252||1.1"
  "code page 1252 text, first accent in the first megabyte|$cp1252|WINDOWS-1252|WINDOWS-1252|1.05"
  "UTF-8 with one bad byte at its very end, code page 1252|$worst|WINDOWS-1252|WINDOWS-1252|2.2"
)
{
  echo
  echo "## Files without a mark: the module beside the one before ($before_commit)"
  echo
  echo "Loads over a loaded table (median of $runs alternating runs of each), the 1M-row"
  echo "books table in each form. Produced by \`bench/unmarked_loads.sh\` (part of \`make compare\`)."
  echo
  echo "| file | now | before | now ÷ before | goal |"
  echo "|---|---|---|---|---|"
} | tee -a "$results"
for entry in "${cases[@]}"; do
  IFS='|' read -r name file now_cp before_cp goal <<<"$entry"
  now=(); then=()
  for _ in $(seq "$runs"); do
    now+=("$(load_ms "$now_cp" "$build/Tabulo.so" "$file")")
    then+=("$(load_ms "$before_cp" "$before/build/Tabulo.so" "$file")")
  done
  t_now=$(median_of "${now[@]}"); t_then=$(median_of "${then[@]}")
  echo "| $name | $t_now ms | $t_then ms | $(ratio "$t_now" "$t_then")× | ≤ $goal× |" | tee -a "$results"
done
