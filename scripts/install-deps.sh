#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, when it is missing.
# Runs apt-get update first; fails loudly when a package cannot be installed.
# Then sets up 32-bit Wine under qemu user-mode emulation (setup-wine32.sh).
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake make g++ clang-14 libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev libedit-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
          gcc-mingw-w64-i686 gcc-mingw-w64-x86-64 llvm-14 wine64 xvfb xauth python3 pkg-config locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed"
else
  echo "install-deps: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: need root to install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
./setup-wine32.sh
# Wine takes both the ANSI code page and the charset of the Unix side (the
# command line, the terminal) from the locale variables: the East Asian runs
# need these locales to exist, or the command line reaches Windows programs
# as ASCII. They are listed in /etc/locale.gen and made by locale-gen, after
# every package step: an upgrade of the locales package (32-bit Wine's
# setup may pull one in with the i386 C library) regenerates exactly the
# locales listed there and drops any other.
for locale in ja_JP zh_CN; do
  if ! locale -a 2>/dev/null | grep -qix "$locale.utf8"; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "install-deps: need root to generate the locale $locale.UTF-8" >&2
      exit 1
    fi
    echo "install-deps: generating the locale $locale.UTF-8"
    if grep -q "^# *$locale.UTF-8 UTF-8" /etc/locale.gen; then
      sed -i "s/^# *\($locale.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    elif ! grep -q "^$locale.UTF-8 UTF-8" /etc/locale.gen; then
      echo "$locale.UTF-8 UTF-8" >> /etc/locale.gen
    fi
    locale-gen
  fi
done
