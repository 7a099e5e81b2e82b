#!/usr/bin/env bash
# Checks that a built module exports exactly the six entry points, and that a
# Windows DLL imports nothing but Windows' own DLLs.
set -euo pipefail
module=$1
expected="Dispatch DispatchSync Get OnLoad OnUnload Set"
case "$module" in
  *.so)
    got=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TW]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
    ;;
  *.dll)
    got=$(objdump -p "$module" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^\t\[/{print $NF} t&&/^$/{t=0}' | sort | tr '\n' ' ' | sed 's/ $//')
    imports=$(objdump -p "$module" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')
    for dll in $imports; do
      case "$dll" in
        kernel32.dll|user32.dll|ole32.dll|oleaut32.dll|msvcrt.dll|advapi32.dll|api-ms-win-*) ;;
        *) echo "check-exports: $module imports $dll, which is not a Windows DLL" >&2; exit 1 ;;
      esac
    done
    ;;
  *) echo "check-exports: unknown module kind: $module" >&2; exit 1 ;;
esac
if [ "$got" != "$expected" ]; then
  echo "check-exports: $module exports '$got', expected '$expected'" >&2
  exit 1
fi
echo "check-exports: $module exports exactly: $got"
