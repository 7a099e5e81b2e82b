#!/usr/bin/env bash
# Installs a build into a fresh prefix and builds the program of
# host/README.md against it twice, the way users would: with CMake
# (find_package(Tabulo), tests/sdk/) and with pkg-config. Each program then
# runs against the installed module and checks the figures its comments
# promise.
#
#   scripts/check-sdk.sh BUILD_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work="$build/sdk-check"
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The README's program, as it stands.
snippet="$work/snippet.cc"
awk '/^```c\+\+/ { inside = 1; next } /^```/ { inside = 0 } inside' "$repo/host/README.md" > "$snippet"
grep -q 'int main' "$snippet" || { echo "check-sdk: the README's program is missing" >&2; exit 1; }

echo "== find_package(Tabulo)"
cmake -S "$repo/tests/sdk" -B "$work/cmake-user" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSNIPPET_SOURCE="$snippet" >/dev/null
cmake --build "$work/cmake-user" >/dev/null
(cd "$repo" && "$work/cmake-user/snippet")

echo "== pkg-config tabulo"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
module=$(pkg-config --variable=module tabulo)
# shellcheck disable=SC2046
g++ -std=c++20 -DTABULO_MODULE="\"$module\"" "$snippet" -o "$work/snippet-pc" $(pkg-config --cflags --libs tabulo)
(cd "$repo" && "$work/snippet-pc")

echo "== installed tabulo-shell finds its module"
(cd "$repo" && "$prefix/bin/tabulo-shell" -c 'load examples/books.tsv; rowCount') | grep -qx 320 ||
  { echo "check-sdk: the installed shell did not answer" >&2; exit 1; }
echo "check-sdk: ok"
