#!/usr/bin/env bash
# Attacks on the POSIX window layer by another local account, run for real:
#
#  1. The attacker puts each kind of object (a 0777 or 0700 directory of
#     theirs, a symbolic link, a file, a FIFO) at the victim's
#     /tmp/tabulo-windows-<uid> before the victim starts. With a home, or a
#     runtime folder, the victim's asynchronous calls still report; with
#     neither, the shell names the refused paths and why, and exits non-zero.
#  2. Root runs with the victim's HOME (as su without "-" or sudo -E
#     leave it), where the victim linked ~/.tabulo_history to a root file,
#     and with TABULO_WINDOW_DIR naming a missing folder in a root-owned
#     one: the root file stays as it was, and nothing is created there.
#  3. Root runs with XDG_RUNTIME_DIR pointing at the attacker's runtime
#     folder (as su without "-" leaves it). The attacker swaps the window
#     directory found there with a decoy of theirs in a loop (RENAME_EXCHANGE),
#     planting links to a root-only file and taking over every socket that
#     appears. For a bounded time root searches a
#     secret table asynchronously and runs the trace monitor: the root-only
#     file stays as it was, nothing of root's lands in the attacker's folder,
#     and the attacker receives no byte.
#
# Needs root, to make the two throw-away accounts (removed at the end);
# skips with a message otherwise. Slow-reader, full-backlog and codepage
# attacks run in the unit tests (PosixWindows.*, CharsetTest.*) and in
# tests/shell/command_line_test.sh.
#
#   window_attack_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "window_attack_test: SKIPPED: needs root to create the victim and attacker accounts"
  exit 0
fi
for tool in useradd usermod userdel runuser script /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "window_attack_test: $tool is missing" >&2; exit 1; }
done

suffix=$$
victim=tabv$suffix
attacker=taba$suffix
work=$(mktemp -d /tmp/tabulo-attack.XXXXXX)
chmod 0755 "$work"
root_home_windows=$(getent passwd root | cut -d: -f6)/.tabulo-windows
[ -e "$root_home_windows" ] && keep_root_windows=1 || keep_root_windows=0
cleanup() {
  [ -n "${attacker_pid:-}" ] && kill "$attacker_pid" 2>/dev/null && wait "$attacker_pid" 2>/dev/null
  userdel -r "$victim" 2>/dev/null
  userdel -r "$attacker" 2>/dev/null
  rm -rf "$work" "/tmp/tabulo-windows-$victim_uid" "/tmp/tabulo-windows-$attacker_uid"
  [ $keep_root_windows -eq 1 ] || rm -rf "$root_home_windows"
}
victim_uid=none
attacker_uid=none
trap cleanup EXIT
useradd -m -s /bin/sh "$victim" || exit 1
useradd -M -d /nonexistent -s /bin/sh "$attacker" || exit 1
victim_uid=$(id -u "$victim")
attacker_uid=$(id -u "$attacker")
victim_home=$(getent passwd "$victim" | cut -d: -f6)
failures=0

# The programs and table where every account may read them.
mkdir -m 0755 "$work/bin"
cp "$build/tabulo-shell" "$build/Tabulo.so" "$build/tabulo-trace" "$work/bin/"
chmod 0755 "$work/bin"/*
shell_bin=$work/bin/tabulo-shell
module=$work/bin/Tabulo.so
trace_bin=$work/bin/tabulo-trace
cp "$here/../scenarios/data/shelf.tsv" "$work/shelf.tsv"
chmod 0644 "$work/shelf.tsv"
target=/tmp/tabulo-windows-$victim_uid

check() {  # name, expected status, required text, actual status, output
  if [ "$4" == "$2" ] && grep -qF -- "$3" <<<"$5"; then
    echo "ok    $1"
  else
    echo "FAIL  $1: expected status $2 and \"$3\"; got status $4:"
    printf '%s\n' "$5" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

# The victim's session: an asynchronous load and row count.
victim_session() {  # extra environment assignments...
  runuser -u "$victim" -- env -i PATH=/usr/bin:/bin "$@" \
    "$shell_bin" --module "$module" -c ".async on; load $work/shelf.tsv; rowCount" 2>&1
}

plant() {  # kind: what the attacker leaves at the victim's /tmp path
  rm -rf "$target"
  case $1 in
    dir0777) runuser -u "$attacker" -- mkdir -m 0777 "$target" ;;
    dir0700) runuser -u "$attacker" -- mkdir -m 0700 "$target" ;;
    symlink) runuser -u "$attacker" -- ln -s "$work" "$target" ;;
    file) runuser -u "$attacker" -- touch "$target" ;;
    fifo) runuser -u "$attacker" -- mkfifo "$target" ;;
  esac
}

runtime=$work/run-$victim
mkdir -m 0700 "$runtime" && chown "$victim:" "$runtime"
for kind in dir0777 dir0700 symlink file fifo; do
  plant "$kind"
  output=$(victim_session HOME="$victim_home"); status=$?
  check "$kind at the /tmp path: the home is used, events report" 0 "result#2: 8" $status "$output"
  output=$(victim_session XDG_RUNTIME_DIR="$runtime" HOME=/nonexistent); status=$?
  check "$kind at the /tmp path: the runtime folder is used" 0 "result#2: 8" $status "$output"
done
# Without the home too, the victim is told what stands where, by whom.
usermod -d /nonexistent "$victim"
for kind in dir0777 symlink fifo; do
  plant "$kind"
  case $kind in
    dir0777) what="a directory owned by uid $attacker_uid, mode 0777" ;;
    symlink) what="a symbolic link owned by uid $attacker_uid" ;;
    fifo) what="a FIFO owned by uid $attacker_uid" ;;
  esac
  output=$(victim_session); status=$?
  check "$kind at the only path left: refused by name, status 1" 1 "$target: is $what" $status "$output"
  check "$kind at the only path left: the lost code is reported" 1 "no return code arrived under rc#1" \
    $status "$output"
  output=$(runuser -u "$victim" -- env -i PATH=/usr/bin:/bin timeout 10 "$trace_bin" 2>&1); status=$?
  check "$kind at the only path left: tabulo-trace says why it cannot open" 1 "$target: is $what" \
    $status "$output"
done
usermod -d "$victim_home" "$victim"

# Another account connecting to a running window of the victim's, knowing
# its name: by path, and through /proc/<pid>/fd/<n>/ of the victim's
# process (its held directory). Every try is refused, and the victim's
# monitor prints nothing of the attacker's.
runuser -u "$victim" -- env -i PATH=/usr/bin:/bin "$trace_bin" >"$work/victim-trace.log" 2>&1 &
victim_trace=$!
for _ in $(seq 100); do
  socket_name=$(ls "$victim_home/.tabulo-windows" 2>/dev/null | grep -m1 '\.sock$') && [ -n "$socket_name" ] && break
  sleep 0.1
done
output=$(runuser -u "$attacker" -- /usr/bin/python3 - "$victim_home/.tabulo-windows/$socket_name" \
  "$victim_trace" "$socket_name" <<'PY' 2>&1
import os, socket, sys
path, pid, name = sys.argv[1], sys.argv[2], sys.argv[3]
tries = [path] + ["/proc/%s/fd/%d/%s" % (pid, fd, name) for fd in range(64)]
connected = 0
for target in tries:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(target)
        s.sendall(b"hostile")
        connected += 1
    except OSError:
        pass
    finally:
        s.close()
print("connected %d of %d" % (connected, len(tries)))
PY
)
check "another account connecting by path or /proc/<pid>/fd is refused" 0 "connected 0 of 65 (socket w" 0 \
  "$output (socket ${socket_name:-none})"
kill "$victim_trace" 2>/dev/null; wait "$victim_trace" 2>/dev/null
check "the victim's monitor printed nothing of the attacker's" 0 "none" 0 \
  "$(grep -c hostile "$work/victim-trace.log" | grep -v '^0$')$(grep -q hostile "$work/victim-trace.log" || echo none)"
# A charset that would write path bytes inside characters is refused, so
# a table name can never reach a subfolder or "..".
output=$(runuser -u "$victim" -- env -i PATH=/usr/bin:/bin TABULO_CODEPAGE=ISO-2022-JP "$shell_bin" \
  --module "$module" -c "rowCount" 2>&1); status=$?
check "TABULO_CODEPAGE=ISO-2022-JP is refused" 0 "ISO-2022-JP" $status "$output"

# Root with another account's environment (su without "-", sudo -E).
printf 'root only\n' >"$work/canary" && chmod 0600 "$work/canary"
canary_before=$(sha256sum "$work/canary")
# The shell's history: the victim links ~/.tabulo_history to a root file;
# root's session (on a terminal, where history is kept) with the victim's
# HOME writes its own home's history and leaves the root file as it was.
root_history=$(getent passwd root | cut -d: -f6)/.tabulo_history
[ -e "$root_history" ] && mv "$root_history" "$work/root-history-kept"
runuser -u "$victim" -- ln -sf "$work/canary" "$victim_home/.tabulo_history"
output=$( (printf 'rowCount\n'; sleep 1) | timeout 20 script -qec "env -i PATH=/usr/bin:/bin \
  HOME=$victim_home TERM=xterm $shell_bin --module $module" /dev/null 2>&1); status=$?
check "root's history with the victim's HOME: the session runs" 0 "0" $status "$output"
check "root's history with the victim's HOME: the root file is untouched" 0 "$canary_before" 0 \
  "$(sha256sum "$work/canary"; stat -c %a "$work/canary")"
check "root's history with the victim's HOME: the victim's link stays a link" 0 "yes" 0 \
  "$([ -L "$victim_home/.tabulo_history" ] && echo yes)"
check "root's history goes to root's own home" 0 "rowCount" 0 "$(cat "$root_history" 2>&1)"
rm -f "$root_history"
[ -e "$work/root-history-kept" ] && mv "$work/root-history-kept" "$root_history"
# The window directory: TABULO_WINDOW_DIR naming a missing folder in a
# root-owned one (absolute, and relative to a working directory that su
# kept), with the victim's HOME and a runtime folder that is not root's:
# nothing is created there, and root's session still reports.
stand_in=$work/etc-stand-in
mkdir -m 0755 "$stand_in"
for setting in "$stand_in/nologin" "../etc-stand-in/nologin"; do
  output=$(cd "$work/bin" && env -i PATH=/usr/bin:/bin HOME="$victim_home" TABULO_WINDOW_DIR="$setting" \
    XDG_RUNTIME_DIR="$runtime" "$shell_bin" --module "$module" \
    -c ".async on; load $work/shelf.tsv; rowCount" 2>&1); status=$?
  check "root with TABULO_WINDOW_DIR=$setting: the session reports" 0 "result#2: 8" $status "$output"
  check "root with TABULO_WINDOW_DIR=$setting: nothing created there" 0 "none" 0 \
    "$(ls -A "$stand_in")$( [ -z "$(ls -A "$stand_in")" ] && echo none)"
  check "root with TABULO_WINDOW_DIR=$setting: nothing in the victim's runtime folder" 0 "none" 0 \
    "$(find "$runtime" -user root)$( [ -z "$(find "$runtime" -user root)" ] && echo none)"
done

# The race: root in the attacker's runtime folder.
attack_run=$work/run-$attacker
mkdir -m 0700 "$attack_run" && chown "$attacker:" "$attack_run"
printf 'Secret\nroot-secret-row\n' >"$work/secret.tsv" && chmod 0600 "$work/secret.tsv"
cp "$here/window_attacker.py" "$work/bin/" && chmod 0755 "$work/bin/window_attacker.py"
runuser -u "$attacker" -- /usr/bin/python3 "$work/bin/window_attacker.py" "$attack_run" "$work/canary" \
  "$attack_run/report" 20 &
attacker_pid=$!
sleep 1
deadline=$((SECONDS + 15))
rounds=0
failed_rounds=0
while [ $SECONDS -lt $deadline ]; do
  output=$(env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR="$attack_run" \
    "$shell_bin" --module "$module" \
    -c ".async on; load $work/secret.tsv; browse start=0 count=5 fieldList=Secret" 2>&1); status=$?
  rounds=$((rounds + 1))
  if [ $status -ne 0 ] || ! grep -q "root-secret-row" <<<"$output"; then
    [ $failed_rounds -gt 0 ] || check "root's sessions during the swap race report" 0 "root-secret-row" \
      $status "$output"
    failed_rounds=$((failed_rounds + 1))
  fi
  env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR="$attack_run" timeout -s INT 0.3 "$trace_bin" \
    >/dev/null 2>&1
done
# The attacker's own report ends its run.
wait "$attacker_pid" 2>/dev/null; attacker_pid=
echo "      root ran $rounds sessions during the swap race, $failed_rounds failed"
check "the root-only file is untouched" 0 "$canary_before" 0 "$(sha256sum "$work/canary")"
owned=$(find "$attack_run" -user root 2>/dev/null)
check "nothing of root's in the attacker's folder" 0 "none" 0 "${owned:-none}"
check "the attacker received nothing" 0 "received 0 bytes" 0 "$(cat "$attack_run/report" 2>&1)"

[ $failures -eq 0 ] || { echo "window_attack_test: $failures case(s) failed" >&2; exit 1; }
echo "window_attack_test: every attack failed"
