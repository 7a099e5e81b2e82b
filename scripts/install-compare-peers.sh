#!/usr/bin/env bash
# Installs the Debian peers that `make compare` measures Tabulo against
# (sqlite3, mawk, gawk) when they are missing. Only the comparison needs
# them; `make test` does not. Needs root; fails loudly.
set -euo pipefail
missing=()
for tool in sqlite3 mawk gawk; do command -v "$tool" >/dev/null || missing+=("$tool"); done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "install-compare-peers: need root to install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends sqlite3 mawk gawk >/dev/null
