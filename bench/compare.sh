#!/usr/bin/env bash
# Side-by-side comparison on the benchmark tables: Tabulo (in memory through
# its exports, and one-shot through tabulo-shell), sqlite3 in memory, mawk,
# gawk and DuckDB (through its npm package, when node is available). Every
# peer must count the same rows as Tabulo. Writes bench/RESULTS.md.
#
#   bench/compare.sh [BUILD_DIR]      (default build/bench)
set -euo pipefail
build=${1:-build/bench}
data="$build/bench/data"
results=bench/RESULTS.md
runs=3

# The peers come from Debian; DuckDB from the npm registry (below).
./scripts/install-compare-peers.sh

cmake --build "$build" -j "$(nproc)" --target tabulo_compare tabulo_measure tabulo_bench_data Tabulo tabulo-shell >/dev/null

# The 64-bit DLL and the same driver, cross-built, run under Wine beside the
# native module (skipped where MinGW or Wine is missing).
win64=build/win64-bench
wine64=/usr/lib/wine/wine64
windows_ready=0
if command -v x86_64-w64-mingw32-g++ >/dev/null && [ -x "$wine64" ]; then
  cmake -S . -B "$win64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DTABULO_BUILD_BENCHMARKS=ON -DTABULO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$win64" -j "$(nproc)" --target Tabulo tabulo_compare >/dev/null
  export WINEPREFIX="$PWD/$win64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  export WINESERVER=/usr/lib/wine/wineserver
  [ -d "$WINEPREFIX" ] || "$wine64" wineboot --init >/dev/null 2>&1 || true
  windows_ready=1
fi
windows_compare() {  # FILE: the driver's line for the DLL under Wine
  local path
  path=$(realpath "$1")
  (cd "$win64/bin" && "$wine64" ./tabulo_compare.exe Tabulo.dll "Z:$path" | tr -d '\r')
}
shell=""
for candidate in "$build/tabulo-shell" build/native/tabulo-shell; do
  if [ -x "$candidate" ]; then shell=$candidate; break; fi
done

now_ns() { date +%s%N; }
# Runs a command $runs times; sets $ms to the median wall time in
# milliseconds and $last to the last line the command printed.
timed() {
  local times=() start end
  for _ in $(seq $runs); do
    start=$(now_ns)
    last=$("$@" | tail -1)
    end=$(now_ns)
    times+=($(( (end - start) / 1000000 )))
  done
  ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
}

# The query, written for each peer to mean what Tabulo's criteria mean:
# cells trimmed; Title contains "war" in any ASCII case (a whole-cell
# '*war*'); Price read like atof (a leading number, else 0) within 10..20;
# Genre equal to fantasy or history in any ASCII case.
awk_program='
function trim(s) { sub(/^[ \t\r\v\f]+/, "", s); sub(/[ \t\r\v\f]+$/, "", s); return s }
NR > 1 {
  if (index(tolower($2), "war") == 0) next
  p = trim($5) + 0; if (p < 10 || p > 20) next
  g = tolower(trim($6)); if (g == "fantasy" || g == "history") n++
}
END { print n + 0 }'

sqlite_setup=".mode ascii
.separator \"\\t\" \"\\n\""
sqlite_query="SELECT count(*) FROM books
 WHERE lower(trim(Title, ' '||char(9,10,11,12,13))) LIKE '%war%'
   AND CAST(trim(Price, ' '||char(9,10,11,12,13)) AS REAL) BETWEEN 10 AND 20
   AND lower(trim(Genre, ' '||char(9,10,11,12,13))) IN ('fantasy', 'history');"

sqlite_import() { printf '%s\n.import %s books\nSELECT count(*) FROM books;\n' "$sqlite_setup" "$1" | sqlite3 :memory:; }
sqlite_oneshot() { printf '%s\n.import %s books\n%s\n' "$sqlite_setup" "$1" "$sqlite_query" | sqlite3 :memory:; }
# The query alone, repeated on one loaded database, timed by sqlite3.
sqlite_query_ms() {
  { printf '%s\n.import %s books\n.timer on\n' "$sqlite_setup" "$1"
    for _ in 1 2 3 4 5; do printf '%s\n' "$sqlite_query"; done; } | sqlite3 :memory: 2>&1 |
    awk '/^Run Time/ { print $4 * 1000 }' | sort -n | sed -n 3p
}

duckdb_dir="$build/compare/duckdb"
duckdb_ready=0
if command -v node >/dev/null 2>&1; then
  if [ ! -d "$duckdb_dir/node_modules/@duckdb/node-api" ]; then
    mkdir -p "$duckdb_dir"
    (cd "$duckdb_dir" && npm install --silent --no-audit --no-fund @duckdb/node-api >/dev/null 2>&1) || true
  fi
  [ -d "$duckdb_dir/node_modules/@duckdb/node-api" ] && duckdb_ready=1
fi
cat > "$build/compare/duckdb.mjs" 2>/dev/null <<'JS' || true
import { DuckDBInstance } from '@duckdb/node-api';
const [file, threads] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:', { threads: String(threads) });
const c = await db.connect();
const t0 = performance.now();
await c.run(`CREATE TABLE books AS SELECT * FROM read_csv('${file}', delim='\t', header=true, quote='', escape='', all_varchar=true)`);
const t1 = performance.now();
const q = `SELECT count(*) AS n FROM books
  WHERE lower(trim(Title)) LIKE '%war%'
    AND coalesce(TRY_CAST(regexp_extract(trim(Price), '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?') AS DOUBLE), 0) BETWEEN 10 AND 20
    AND lower(trim(Genre)) IN ('fantasy', 'history')`;
const times = []; let n = 0;
for (let i = 0; i < 5; i++) { const s = performance.now(); const r = await c.runAndReadAll(q); n = r.getRows()[0][0]; times.push(performance.now() - s); }
times.sort((a, b) => a - b);
console.log(`count=${n} load_ms=${(t1 - t0).toFixed(1)} query_ms=${times[2].toFixed(1)}`);
JS
[ -f "$duckdb_dir/package.json" ] && cp "$build/compare/duckdb.mjs" "$duckdb_dir/duckdb.mjs"

last=""
ms=""
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
# Whether A ÷ B is within LIMIT: "≤ LIMIT×: met (R×)" or "not met", R to
# two places so that a ratio that rounds to its goal is not taken for one
# within it; "not measured" when B is missing (a part that did not run).
goal() {
  awk -v a="$1" -v b="$2" -v limit="$3" 'BEGIN {
    if (b == "-" || b == "" || a == "-" || a == "" || b + 0 <= 0) { print "≤ " limit "×: not measured"; exit }
    r = a / b
    printf "≤ %s×: %s (%.2f×)\n", limit, (r <= limit + 0 ? "met" : "not met"), r }'
}

{
  echo "# Side by side"
  echo
  echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m); medians of $runs runs"
  echo "(sqlite3 and DuckDB queries: median of 5). Produced by \`make compare\`."
} > "$results"

for table in books_100k books_1m; do
  file="$data/$table.tsv"
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
  echo "== $table ($mb MB)"
  tabulo=$("$build/bench/tabulo_compare" "$build/Tabulo.so" "$file")
  count=$(field count "$tabulo")
  t_load=$(field load_ms "$tabulo"); t_find=$(field find_ms "$tabulo")
  t_window=$(field window_us "$tabulo"); t_peak=$(field peak_mb "$tabulo")
  t_thread=$(field thread_us "$tabulo")
  echo "tabulo: $tabulo"
  # A fresh process: processor times, faults and peak memory of the load,
  # and a window of the whole table beside one copy of its bytes.
  # The first load and the read floor are taken in three fresh processes
  # and their medians kept: each is one measurement in its process, and
  # on a shared machine fresh memory costs up to twice as much in one
  # process as in the next. The other figures come from the first process.
  median_of() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
  firstLoads=(); readFloors=()
  for run in 1 2 3; do
    runMeasured=$("$build/bench/tabulo_measure" "$build/Tabulo.so" "$file")
    [ $run = 1 ] && measured=$runMeasured
    firstLoads+=("$(field wall_ms "$(grep '^load ' <<<"$runMeasured")")")
    readFloors+=("$(field wall_ms "$(grep '^read_floor ' <<<"$runMeasured")")")
  done
  t_firstLoad=$(median_of "${firstLoads[@]}"); t_readFloor=$(median_of "${readFloors[@]}")
  line_of() { grep "^$1 " <<<"$measured"; }
  m_load=$(line_of load); m_browse=$(line_of browse_all); m_copy=$(line_of copy_reference)
  m_scan=$(line_of scan_floor); m_fresh=$(line_of read_floor_fresh)
  m_find=$(line_of find)
  m_resident_load=$(sed -n 's/^resident_after_load_mb=//p' <<<"$measured")
  m_resident_find=$(sed -n 's/^resident_after_find_mb=//p' <<<"$measured")
  mismatches=""

  # The same table as a spreadsheet saves it: UTF-16 LE with a mark, twice
  # the bytes; same rows, same count.
  utf16="$data/$table-utf16le.tsv"
  if [ ! -s "$utf16" ] || [ "$utf16" -ot "$file" ]; then
    { printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$file"; } > "$utf16"
  fi
  # The same again with quoted cells (bench/quote_cells.py), loaded in turn
  # with the plain UTF-16 file: $loadRuns alternating runs of each (more
  # than $runs: the ratios of these loads move by a tenth from run to run on
  # a shared machine, and each run takes about a second).
  quoted="$data/$table-quoted-utf16le.tsv"
  if [ ! -s "$quoted" ] || [ "$quoted" -ot "$file" ]; then
    python3 bench/quote_cells.py "$file" "$quoted"
  fi
  # And as a fully quoted export (bench/quote_all_cells.py), whose query
  # reads quoted cells: its load and its find beside the UTF-16 ones.
  allQuoted="$data/$table-allquoted-utf16le.tsv"
  if [ ! -s "$allQuoted" ] || [ "$allQuoted" -ot "$file" ]; then
    python3 bench/quote_all_cells.py "$file" "$allQuoted"
  fi
  # The UTF-8 file takes its turn too, so that the UTF-16 load is held
  # against UTF-8 loads of the same moments.
  loads8=(); loads16=(); loadsQuoted=(); loadsAllQuoted=(); finds16=(); findsAllQuoted=()
  loadRuns=7
  for _ in $(seq $loadRuns); do
    loads8+=("$(field load_ms "$("$build/bench/tabulo_compare" "$build/Tabulo.so" "$file")")")
    tabulo16=$("$build/bench/tabulo_compare" "$build/Tabulo.so" "$utf16")
    loads16+=("$(field load_ms "$tabulo16")")
    tabuloQuoted=$("$build/bench/tabulo_compare" "$build/Tabulo.so" "$quoted")
    loadsQuoted+=("$(field load_ms "$tabuloQuoted")")
    finds16+=("$(field find_ms "$tabulo16")")
    tabuloAllQuoted=$("$build/bench/tabulo_compare" "$build/Tabulo.so" "$allQuoted")
    loadsAllQuoted+=("$(field load_ms "$tabuloAllQuoted")")
    findsAllQuoted+=("$(field find_ms "$tabuloAllQuoted")")
  done
  t_loadAllQuoted=$(median_of "${loadsAllQuoted[@]}")
  t_find16=$(median_of "${finds16[@]}"); t_findAllQuoted=$(median_of "${findsAllQuoted[@]}")
  t_load16=$(median_of "${loads16[@]}"); t_loadQuoted=$(median_of "${loadsQuoted[@]}")
  t_load8=$(median_of "${loads8[@]}")
  echo "tabulo (UTF-16 LE): $tabulo16"
  echo "tabulo (UTF-16 LE, quoted cells): $tabuloQuoted"
  [ "$(field count "$tabuloQuoted")" = "$(field count "$tabulo")" ] || mismatches+=" tabulo-quoted($(field count "$tabuloQuoted"))"
  echo "tabulo (UTF-16 LE, every cell quoted): $tabuloAllQuoted"
  [ "$(field count "$tabuloAllQuoted")" = "$(field count "$tabulo")" ] || mismatches+=" tabulo-allquoted($(field count "$tabuloAllQuoted"))"
  tabulo_win="count=- load_ms=- find_ms=- window_us=- peak_mb=- thread_us=- find_ours_ms=- window_ours_us=-"
  if [ $windows_ready = 1 ]; then
    tabulo_win=$(windows_compare "$file")
    echo "tabulo (Windows x64 DLL under Wine): $tabulo_win"
    [ "$(field count "$tabulo_win")" = "$count" ] || mismatches+=" tabulo-win64($(field count "$tabulo_win"))"
  fi
  [ "$(field count "$tabulo16")" = "$count" ] || mismatches+=" tabulo-utf16($(field count "$tabulo16"))"

  t_shell="-"
  if [ -n "$shell" ]; then
    timed "$shell" --module "$build/Tabulo.so" --raw -c "load $file; addPattern Title *war* Partial true; addRange Price 10 20 NUMRange true; addPattern Genre fantasy Exact false; addPattern Genre history Exact false; find; found"; t_shell=$ms
    [ "$last" = "$count" ] || mismatches+=" tabulo-shell($last)"
  fi
  timed sqlite_import "$file"; t_sqlite_import=$ms
  t_sqlite_query=$(sqlite_query_ms "$file")
  timed sqlite_oneshot "$file"; t_sqlite_oneshot=$ms; [ "$last" = "$count" ] || mismatches+=" sqlite3($last)"
  timed mawk -F'\t' "$awk_program" "$file"; t_mawk=$ms; [ "$last" = "$count" ] || mismatches+=" mawk($last)"
  t_gawk="-"
  if command -v gawk >/dev/null; then
    timed gawk -F'\t' "$awk_program" "$file"; t_gawk=$ms; [ "$last" = "$count" ] || mismatches+=" gawk($last)"
  fi
  d1_load="-"; d1_query="-"; d2_load="-"; d2_query="-"
  if [ $duckdb_ready = 1 ]; then
    absolute=$(realpath "$file")
    d1=$(cd "$duckdb_dir" && node duckdb.mjs "$absolute" 1)
    d2=$(cd "$duckdb_dir" && node duckdb.mjs "$absolute" 2)
    d1_load=$(field load_ms "$d1"); d1_query=$(field query_ms "$d1")
    d2_load=$(field load_ms "$d2"); d2_query=$(field query_ms "$d2")
    [ "$(field count "$d1")" = "$count" ] || mismatches+=" duckdb($(field count "$d1"))"
  fi
  {
    echo
    echo "## $table: $mb MB, $count matching rows"
    echo
    echo "| measure | Tabulo | peer | peer time | Tabulo's lead |"
    echo "|---|---|---|---|---|"
    echo "| load | $t_load ms | sqlite3 .import | $t_sqlite_import ms | $(ratio "$t_sqlite_import" "$t_load")× |"
    echo "| load | $t_load ms | DuckDB, 1 thread | $d1_load ms | $(ratio "$d1_load" "$t_load")× |"
    echo "| load | $t_load ms | DuckDB, 2 threads | $d2_load ms | $(ratio "$d2_load" "$t_load")× |"
    echo "| find | $t_find ms | sqlite3 query | $t_sqlite_query ms | $(ratio "$t_sqlite_query" "$t_find")× |"
    echo "| find | $t_find ms | DuckDB query, 2 threads | $d2_query ms | $(ratio "$d2_query" "$t_find")× |"
    echo "| one-shot | $t_shell ms | mawk | $t_mawk ms | $(ratio "$t_mawk" "$t_shell")× |"
    echo "| one-shot | $t_shell ms | gawk | $t_gawk ms | $(ratio "$t_gawk" "$t_shell")× |"
    echo "| one-shot | $t_shell ms | sqlite3 | $t_sqlite_oneshot ms | $(ratio "$t_sqlite_oneshot" "$t_shell")× |"
    echo "| 100-row window | $t_window µs | | | |"
    echo "| peak memory after load | $t_peak MB ($(ratio "$t_peak" "$mb")× the file) | | | |"
    echo "| load, the file in UTF-16 LE (median of $loadRuns, alternating with the UTF-8 file: $t_load8 ms) | $t_load16 ms ($(ratio "$t_load16" "$t_load8")× the UTF-8 load) | | | |"
    echo "| load, UTF-16 LE with one cell in ten quoted (median of $loadRuns, alternating with the line above) | $t_loadQuoted ms ($(ratio "$t_loadQuoted" "$t_load16")× the unquoted UTF-16 load) | | | |"
    echo "| load, UTF-16 LE with every cell quoted, a fully quoted export (median of $loadRuns, alternating with the lines above) | $t_loadAllQuoted ms ($(ratio "$t_loadAllQuoted" "$t_load16")× the unquoted UTF-16 load) | | | |"
    echo "| find in the fully quoted export (the query's cells all quoted; the same runs) | $t_findAllQuoted ms ($(ratio "$t_findAllQuoted" "$t_find16")× the find in the unquoted UTF-16 table, $t_find16 ms) | | | |"
    echo "| load, Windows x64 DLL under Wine | $(field load_ms "$tabulo_win") ms ($(ratio "$(field load_ms "$tabulo_win")" "$t_load")× the native module) | | | |"
    w_thread=$(field thread_us "$tabulo_win")
    w_find_ours=$(field find_ours_ms "$tabulo_win"); w_window_ours=$(field window_ours_us "$tabulo_win")
    echo "| a call's thread start with COM and hand-off (no module code) | $t_thread µs; Windows x64 under Wine: $w_thread µs | | | |"
    echo "| find, Windows x64 DLL under Wine | $(field find_ms "$tabulo_win") ms ($(ratio "$(field find_ms "$tabulo_win")" "$t_find")×); less the call's thread start: $w_find_ours ms ($(ratio "$w_find_ours" "$t_find")×) | | | |"
    echo "| 100-row window, Windows x64 DLL under Wine | $(field window_us "$tabulo_win") µs; less the call's thread start: $w_window_ours µs ($(ratio "$w_window_ours" "$t_window")× the native call) | | | |"
    echo "| peak memory after load, Windows x64 DLL under Wine | $(field peak_mb "$tabulo_win") MB ($(ratio "$(field peak_mb "$tabulo_win")" "$t_peak")×) | | | |"
    echo "| peak memory after load, UTF-16 LE | $(field peak_mb "$tabulo16") MB ($(ratio "$(field peak_mb "$tabulo16")" "$t_peak")× the UTF-8 load's) | | | |"
    echo "| load, fresh process: user / system time | $(field user_ms "$m_load") / $(field sys_ms "$m_load") ms, $(field faults "$m_load") faults | | | |"
    echo "| load, fresh process: peak growth | $(field peak_mb "$m_load") MB ($(field peak_per_file "$m_load")× the file) | | | |"
    echo "| window of the whole table: peak growth | $(field peak_mb "$m_browse") MB | | | |"
    echo "| fresh process: first find (reads the Price column into numbers) / later finds | $(field first_ms "$m_find") / $(field median_ms "$m_find") ms | | | |"
    echo "| fresh process: resident after the load / after the finds (the number column kept) | $m_resident_load MB ($(ratio "$m_resident_load" "$mb")× the file) / $m_resident_find MB ($(ratio "$m_resident_find" "$mb")×) | | | |"
    [ -z "$mismatches" ] || echo "| **counts differ** |$mismatches | | | |"
    [ $duckdb_ready = 1 ] || echo "| DuckDB | skipped: node or @duckdb/node-api not available | | | |"
    [ -n "$shell" ] || echo "| one-shot | skipped: tabulo-shell not built | | | |"
    echo
    echo "Floors: what the machine takes for the bytes alone, measured in the same"
    echo "process as the module (\`tabulo_measure\`; large blocks with huge pages"
    echo "where the system gives them, as the module's own blocks ask)."
    echo
    echo "| measure | Tabulo | floor | floor time | Tabulo ÷ floor | goal |"
    echo "|---|---|---|---|---|---|"
    echo "| first load in a fresh process (median of 3 processes) | $t_firstLoad ms | the file read once into fresh memory | $t_readFloor ms | $(ratio "$t_firstLoad" "$t_readFloor")× | $(goal "$t_firstLoad" "$t_readFloor" 3) |"
    echo "| load over a loaded table (median of 3) | $t_load ms | the same read | $t_readFloor ms | $(ratio "$t_load" "$t_readFloor")× | $(goal "$t_load" "$t_readFloor" 3) |"
    echo "| find | $t_find ms | one byte search over the file's bytes in memory | $(field wall_ms "$m_scan") ms | $(ratio "$t_find" "$(field wall_ms "$m_scan")")× | $(goal "$t_find" "$(field wall_ms "$m_scan")" 1.5) |"
    echo "| window of the whole table | $(field wall_ms "$m_browse") ms | one copy of its bytes into fresh memory | $(field wall_ms "$m_copy") ms | $(ratio "$(field wall_ms "$m_browse")" "$(field wall_ms "$m_copy")")× | $(goal "$(field wall_ms "$m_browse")" "$(field wall_ms "$m_copy")" 2) |"
    echo "| 100-row window | $t_window µs | a call's thread start (every call has one) | $t_thread µs | $(ratio "$t_window" "$t_thread")× | |"
    echo "| the same read into memory this process never used (first thing in the process) | | | $(field wall_ms "$m_fresh") ms | | |"
    echo
    echo "The other ratios with a goal, from the table above."
    echo
    echo "| ratio | goal |"
    echo "|---|---|"
    echo "| UTF-16 load with one cell in ten quoted ÷ the unquoted UTF-16 load | $(goal "$t_loadQuoted" "$t_load16" 1.3) |"
    echo "| UTF-16 load ÷ UTF-8 load (alternating runs) | $(goal "$t_load16" "$t_load8" 1.3) |"
    echo "| resident after the load ÷ the file | $(goal "$m_resident_load" "$mb" 1.3) |"
    echo "| resident with the number column ÷ the file | $(goal "$m_resident_find" "$mb" 1.4) |"
    echo "| Windows x64 DLL under Wine: load ÷ native load | $(goal "$(field load_ms "$tabulo_win")" "$t_load" 1.5) |"
    echo "| Windows x64 DLL under Wine: find less the call's thread start ÷ native find | $(goal "$w_find_ours" "$t_find" 1.3) |"
  } | tee -a "$results"
  if [ -n "$mismatches" ]; then echo "compare: counts differ:$mismatches" >&2; exit 1; fi
done
# Files without a mark, beside the module before they could read as UTF-8.
RUNS=$runs ./bench/unmarked_loads.sh "$build"
# Measured by hand under 32-bit Wine (it takes minutes): see the file.
[ -f bench/ceiling-32bit.md ] && { echo; cat bench/ceiling-32bit.md; } >> "$results"
echo "compare: wrote $results"
