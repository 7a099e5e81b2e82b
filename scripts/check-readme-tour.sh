#!/usr/bin/env bash
# Replays the shell tour of README.md (the indented block between
# "<!-- tour -->" and "<!-- end of tour -->") as a scenario: a line with a
# prompt ("t> ", "books> ") is a step, every other line is what the step
# before it must print. Fails when the tour no longer does what it says.
#
#   scripts/check-readme-tour.sh SHELL MODULE
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
shell=$1
module=$2
work="$repo/build/readme-tour"
mkdir -p "$work"
# Scenarios run in their own folder: the tour's paths are the repository's.
ln -sfn "$repo/examples" "$work/examples"
awk '
  /^<!-- tour -->/ { inside = 1; next }
  /^<!-- end of tour -->/ { inside = 0 }
  inside && /^    [A-Za-z0-9_]*> / { sub(/^    [A-Za-z0-9_]*> /, "> "); print; next }
  inside && /^    / { sub(/^    /, "| "); gsub(/\t/, "\\t"); print }
' "$repo/README.md" > "$work/tour.test"
if ! grep -q '^> ' "$work/tour.test"; then
  echo "check-readme-tour: no tour found in README.md" >&2
  exit 1
fi
"$shell" --module "$module" --check "$work/tour.test"
