#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable on a 64-bit Debian 12 machine whose
# kernel cannot run i386 code: qemu user-mode emulation (from the backports
# suite: bookworm's own qemu is far too slow for Wine) registered for i386 ELF
# files through binfmt_misc, then 32-bit Wine. Idempotent; fails loudly.
set -euo pipefail
say() { echo "setup-wine32: $*"; }
die() { echo "setup-wine32: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if installed wine32:i386 && [ -x /usr/lib/wine/wine ] && grep -qsx enabled $entry; then
  say "ready"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || die "needs root"

# 1. The i386 architecture and the backports suite, from the same archive as
#    the machine's own Debian entry.
updated=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  say "adding the i386 architecture"
  dpkg --add-architecture i386
  updated=1
fi
if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  archive=$( { grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' || true;
               grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' || true; } \
             | grep -E '/debian/?$' | head -1 || true)
  [ -n "$archive" ] || die "no Debian archive entry found in the apt sources"
  say "adding bookworm-backports from $archive"
  cat > /etc/apt/sources.list.d/tabulo-backports.sources <<SRC
Types: deb
URIs: $archive
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  updated=1
fi
[ $updated -eq 0 ] || apt-get update

# 2. qemu user-mode emulation from backports.
if ! installed qemu-user || ! dpkg-query -W -f='${Version}' qemu-user | grep -qvE '^1:7\.'; then
  say "installing qemu-user from bookworm-backports"
  apt-get install -y --no-install-recommends -t bookworm-backports qemu-user
fi
qemu=$(command -v qemu-i386) || die "qemu-i386 missing after install"

# 3. binfmt_misc: mounted, with qemu-i386 registered for i386 ELF files. The
#    F flag opens the interpreter now, so it works in any mount namespace.
if [ ! -e $binfmt/register ]; then
  say "mounting binfmt_misc"
  mount -t binfmt_misc binfmt_misc $binfmt
fi
if [ ! -e $entry ]; then
  say "registering $qemu for i386 programs"
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:$qemu:F" > $binfmt/register
fi
grep -qx enabled $entry || die "the qemu-i386 binfmt entry is not enabled"

# 4. 32-bit Wine (its install scripts run i386 programs: after step 3).
if ! installed wine32:i386; then
  say "installing wine32:i386"
  apt-get install -y --no-install-recommends wine32:i386
fi
[ -x /usr/lib/wine/wine ] || die "/usr/lib/wine/wine missing after install"
say "ready"
