#!/usr/bin/env bash
# Faults on purpose: full disks, folders and files that may not be written
# or read, odd sources and a closed standard output. Each gives one clear
# error and a non-zero exit, and leaves every existing file as it was.
#   faults_test.sh PANELCONV FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
F=$(realpath "$2")
work=$(mktemp -d)
chmod 0777 "$work"
mounted=""
trap '[ -n "$mounted" ] && umount "$mounted"; chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# As an unprivileged user, so that permission bits bind even for root.
if [ "$(id -u)" = 0 ]; then
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
else
  as_user() { "$@"; }
fi

# expect_failure REASON CMD...: exit 1 and exactly "panelconv: ...: REASON".
expect_failure() {
  local reason=$1
  shift
  "$@" >out 2>err
  local code=$?
  [ "$code" = 1 ] || fail "$* exited $code, want 1"
  [ "$(wc -l <err)" = 1 ] || fail "$*: stderr is not one line: $(cat err)"
  grep -q "^panelconv: .*: $reason\$" err || fail "$*: stderr '$(cat err)' does not give '$reason'"
}

previous="the previous target, which must survive"
# keeps FILE: FILE still holds the previous text and nothing was left beside it.
keeps() {
  [ "$(cat "$1")" = "$previous" ] || fail "$1 was changed"
  local dir
  dir=$(dirname "$1")
  [ -z "$(find "$dir" -maxdepth 1 -name '.*.part')" ] || fail "a partial file was left in $dir"
}

# Full disk, as a file size limit...
echo "$previous" >full.txt
expect_failure "File too large" prlimit --fsize=10000 "$P" "$F/rgb24.bmp" full.txt
keeps full.txt
expect_failure "File too large" prlimit --fsize=10000 "$P" "$F/rgb24.bmp" /dev/null --preview full.txt
keeps full.txt
# ...and as a real, tiny filesystem where we may mount one.
mkdir tiny
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=16k tmpfs tiny 2>/dev/null; then
  mounted=$work/tiny
  echo "$previous" >tiny/out.txt
  expect_failure "No space left on device" "$P" "$F/rgb24.bmp" tiny/out.txt
  keeps tiny/out.txt
  mkdir tiny/batch
  expect_failure "No space left on device" "$P" -o tiny "$F/rgb24.bmp"
else
  echo "note: no tmpfs here; the full disk is tried through the size limit only"
fi

# Target folder not writable; target read-only; target is a folder.
mkdir locked
echo "$previous" >locked/out.txt
chmod 0666 locked/out.txt
chmod 0555 locked
expect_failure "Permission denied" as_user "$P" "$F/rgb24.bmp" locked/out.txt
keeps locked/out.txt
expect_failure "Permission denied" as_user "$P" -o locked "$F/rgb24.bmp"
keeps locked/out.txt
chmod 0755 locked
echo "$previous" >readonly.txt
chmod 0444 readonly.txt
expect_failure "Permission denied" as_user "$P" "$F/rgb24.bmp" readonly.txt
keeps readonly.txt
mkdir folder.txt
expect_failure "Is a directory" "$P" "$F/rgb24.bmp" folder.txt

# Sources: unreadable, a folder, empty.
cp "$F/rgb24.bmp" secret.bmp
chmod 0000 secret.bmp
echo "$previous" >from-secret.txt
chmod 0666 from-secret.txt
expect_failure "Permission denied" as_user "$P" secret.bmp from-secret.txt
keeps from-secret.txt
mkdir folder.bmp
expect_failure "Is a directory" "$P" folder.bmp
: >empty.bmp
expect_failure "empty file, not a picture" "$P" empty.bmp

# A source given as a pipe still converts.
"$P" <(cat "$F/rle8.bmp") piped.txt 2>err || fail "a pipe as source failed: $(cat err)"
cmp -s piped.txt "$F/rle8.txt" || fail "a pipe as source gave other bytes"

# Standard output closed, or full.
"$P" "$F/rgb24.bmp" - >&- 2>err
code=$?
[ "$code" = 1 ] || fail "closed standard output: exit $code"
[ "$(cat err)" = "panelconv: standard output: Bad file descriptor" ] || fail "closed standard output: $(cat err)"
"$P" "$F/rgb24.bmp" - >/dev/full 2>err
code=$?
[ "$code" = 1 ] || fail "full standard output: exit $code"
[ "$(cat err)" = "panelconv: standard output: No space left on device" ] || fail "full standard output: $(cat err)"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo PASS
