#!/usr/bin/env bash
# Checks that every include under src/ points down the folder order below
# (README.md, Layout, lists the same order).
#
# A file may include headers of its own folder and of folders on lower
# levels. Folders on one level are peers and may not include each other.
# platform/posix and platform/win32 count as platform. Includes that name no
# folder of src/ (the test support under tests/, system headers) are not
# checked. A folder of src/ missing from the order is an error too.
#
# Usage: scripts/check-include-order.sh [SOURCE_ROOT]   (default: src)
set -euo pipefail

# Bottom to top; names on one line share a level.
LEVELS=(
  "platform"
  "foundation"
  "codec"
  "engine messaging"
  "registry"
  "framework"
  "commands manifest"
  "boundary"
)

root=${1:-"$(cd "$(dirname "$0")/.." && pwd)/src"}
if [[ ! -d $root ]]; then
  echo "check-include-order: no source folder $root" >&2
  exit 2
fi

declare -A level
for i in "${!LEVELS[@]}"; do
  for folder in ${LEVELS[$i]}; do level[$folder]=$i; done
done

offenders=()
for dir in "$root"/*/; do
  folder=$(basename "$dir")
  [[ -n ${level[$folder]+x} ]] || offenders+=("src/$folder/: folder is not in the include order")
done

while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  folder=${relative%%/*}
  [[ -n ${level[$folder]+x} ]] || continue
  while IFS=: read -r line text; do
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"(([^\"/]+)/[^\"]*)\" ]] || continue
    header=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    [[ -n ${level[$target]+x} && $target != "$folder" ]] || continue
    if (( level[$target] >= level[$folder] )); then
      offenders+=("src/$relative:$line: $folder includes $header")
    fi
  done < <(grep -n '#[[:space:]]*include' "$file" || true)
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cc' \) -print0 | sort -z)

if (( ${#offenders[@]} > 0 )); then
  echo "check-include-order: includes that do not point down:" >&2
  printf '  %s\n' "${offenders[@]}" >&2
  exit 1
fi
echo "check-include-order: all includes point down"
