#!/usr/bin/env bash
# Installs a build into a fresh prefix and builds the session snippet of
# host/README.md against it twice, the way users would: with CMake
# (find_package(Tabulo), tests/sdk/) and with pkg-config. Each program then
# runs against the installed module and checks the figures the snippet's
# comments promise.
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

# The snippet, with the installed module in place of the build's, inside a
# main that checks what its comments say.
snippet="$work/snippet.cc"
{
  echo '#include <chrono>'
  echo '#include <cstdio>'
  echo '#include <string>'
  echo '#include "host/session.h"'
  echo 'int main() {'
  awk '/^```c\+\+/ { inside = 1; next } /^```/ { inside = 0 } inside' "$repo/host/README.md" |
    sed 's|"build/native/Tabulo.so"|MODULE_PATH|'
  echo '  const bool ok = code == 0 && rows == u"320" && result.code == 0 &&'
  echo '                  result.outputs.size() == 1 && result.outputs[0].value == u"320";'
  echo '  std::printf("snippet: %s\n", ok ? "ok" : "wrong");'
  echo '  return ok ? 0 : 1;'
  echo '}'
} > "$snippet"
grep -q MODULE_PATH "$snippet" || { echo "check-sdk: the README snippet no longer opens build/native/Tabulo.so" >&2; exit 1; }

echo "== find_package(Tabulo)"
cmake -S "$repo/tests/sdk" -B "$work/cmake-user" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSNIPPET_SOURCE="$snippet" -DCMAKE_CXX_FLAGS='-DMODULE_PATH=TABULO_INSTALLED_MODULE' >/dev/null
cmake --build "$work/cmake-user" >/dev/null
(cd "$repo" && "$work/cmake-user/snippet")

echo "== pkg-config tabulo"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
module=$(pkg-config --variable=module tabulo)
# shellcheck disable=SC2046
g++ -std=c++20 -DMODULE_PATH="\"$module\"" "$snippet" -o "$work/snippet-pc" $(pkg-config --cflags --libs tabulo)
(cd "$repo" && "$work/snippet-pc")

echo "== installed tabulo-shell finds its module"
(cd "$repo" && "$prefix/bin/tabulo-shell" -c 'load examples/books.tsv; rowCount') | grep -qx 320 ||
  { echo "check-sdk: the installed shell did not answer" >&2; exit 1; }
echo "check-sdk: ok"
