#!/usr/bin/env bash
# Faults on purpose: full disks, folders and files that may not be written
# or read, odd sources and a closed standard output. Each gives one clear
# error and a non-zero exit, and leaves every existing file as it was.
# Targets written in place (hard links, folders that may not be written)
# are written when they can be, and kept whole when they cannot.
#   faults_test.sh PANELCONV FIXTURES_DIR
set -uo pipefail
P=$(realpath "$1")
F=$(realpath "$2")
. "$(dirname "$0")/lib.sh"
mounted=()
before_cleanup() { for m in "${mounted[@]}"; do umount "$m"; done; }
scratch_folder
chmod 0777 "$work"

# As an unprivileged user, so that permission bits bind even for root.
# That user may not reach the build tree nor the checkout (root's home, or
# any mktemp -d, is 0700 and may hold them): what it runs and reads is
# copied into the scratch folder first, as are the sanitizers' suppressions
# the program reads at exit. UP and UF are the program and the fixture the
# cases run as that user use. Where even the scratch folder is out of its
# reach (a private TMPDIR), those cases are skipped, saying so.
UP=$P
UF=$F
user_cases=true
if [ "$(id -u)" = 0 ]; then
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  mkdir -m 0755 for-user
  cp "$P" "$F/rgb24.bmp" for-user/
  UP=$work/for-user/$(basename "$P")
  UF=$work/for-user
  if [[ ${LSAN_OPTIONS:-} =~ (^|:)suppressions=([^:]*) ]]; then
    cp "${BASH_REMATCH[2]}" for-user/lsan.supp
    LSAN_OPTIONS=${LSAN_OPTIONS/suppressions=${BASH_REMATCH[2]}/suppressions=$UF/lsan.supp}
  fi
  chmod -R a+rX for-user
  # access(2) as that user: setpriv may start a program the user could not.
  if ! as_user test -x "$UP" -a -r "$UF/rgb24.bmp"; then
    user_cases=false
    echo "note: user nobody cannot reach $work, so the cases where permission bits must" \
         "bind are skipped: set TMPDIR to a folder every user can reach to run them"
  fi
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
# written FILE [OWNER]: FILE holds the text, still belongs to OWNER, and
# nothing was left beside it.
written() {
  cmp -s "$1" "$F/rgb24.txt" || fail "$1 does not hold the text"
  [ -z "${2:-}" ] || [ "$(stat -c %U "$1")" = "$2" ] || fail "$1 now belongs to $(stat -c %U "$1")"
  [ -z "$(find "$(dirname "$1")" -maxdepth 1 -name '.*.part')" ] || fail "a partial file was left beside $1"
}
# linked NAME: NAME and NAME-too, two hard links to the previous text.
linked() {
  echo "$previous" >"$1"
  ln -f "$1" "$1-too"
}

# Full disk, as a file size limit...
echo "$previous" >full.txt
expect_failure "File too large" prlimit --fsize=10000 "$P" "$F/rgb24.bmp" full.txt
keeps full.txt
echo "$previous" >full.png
expect_failure "File too large" prlimit --fsize=10000 "$P" "$F/rgb24.bmp" /dev/null --preview full.png
keeps full.png
# Written in place, the room is reserved first: all names keep the previous
# text.
linked full-linked.txt
expect_failure "File too large" prlimit --fsize=10000 "$P" "$F/rgb24.bmp" full-linked.txt
keeps full-linked.txt
keeps full-linked.txt-too
# ...and as a real, tiny filesystem where we may mount one.
mkdir tiny
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=16k tmpfs tiny 2>/dev/null; then
  mounted+=("$work/tiny")
  echo "$previous" >tiny/out.txt
  expect_failure "No space left on device" "$P" "$F/rgb24.bmp" tiny/out.txt
  keeps tiny/out.txt
  linked tiny/linked.txt
  expect_failure "No space left on device" "$P" "$F/rgb24.bmp" tiny/linked.txt
  keeps tiny/linked.txt
  keeps tiny/linked.txt-too
  mkdir tiny/batch
  expect_failure "No space left on device" "$P" -o tiny "$F/rgb24.bmp"
else
  echo "note: no tmpfs here; the full disk is tried through the size limit only"
fi
# A filesystem without fallocate (ramfs): the room is told by writing the
# part past the old end first.
mkdir ramfs
if [ "$(id -u)" = 0 ] && mount -t ramfs ramfs ramfs 2>/dev/null; then
  mounted+=("$work/ramfs")
  linked ramfs/linked.txt
  expect_failure "File too large" prlimit --fsize=10000 "$P" "$F/rgb24.bmp" ramfs/linked.txt
  keeps ramfs/linked.txt
  keeps ramfs/linked.txt-too
  "$P" "$F/rgb24.bmp" ramfs/linked.txt 2>err || fail "writing in place on ramfs: $(cat err)"
  written ramfs/linked.txt
  written ramfs/linked.txt-too
else
  echo "note: no ramfs here; writing in place without fallocate not tried"
fi

if $user_cases; then
  # Target folder not writable: a new target is refused, a writable one is
  # written in place, as `>>` could write it, and kept whole on a full disk.
  mkdir locked
  echo "$previous" >locked/out.txt
  chmod 0666 locked/out.txt
  chmod 0555 locked
  expect_failure "Permission denied" as_user "$UP" -o locked "$UF/rgb24.bmp"
  keeps locked/out.txt
  expect_failure "File too large" as_user prlimit --fsize=10000 "$UP" "$UF/rgb24.bmp" locked/out.txt
  keeps locked/out.txt
  as_user "$UP" "$UF/rgb24.bmp" locked/out.txt 2>err || fail "a writable file in a locked folder: $(cat err)"
  written locked/out.txt root
  chmod 0755 locked
  echo "$previous" >locked/rgb24.txt
  chmod 0666 locked/rgb24.txt
  chmod 0555 locked
  as_user "$UP" -o locked "$UF/rgb24.bmp" 2>err || fail "a batch target in a locked folder: $(cat err)"
  written locked/rgb24.txt root
  chmod 0755 locked
  # Someone else's writable file keeps its owner, also in a sticky folder,
  # where a new file could not take its place.
  if [ "$(id -u)" = 0 ]; then
    for mode in 0777 1777; do
      mkdir shared-$mode
      chmod $mode shared-$mode
      echo "$previous" >shared-$mode/out.txt
      chmod 0666 shared-$mode/out.txt
      as_user "$UP" "$UF/rgb24.bmp" shared-$mode/out.txt 2>err ||
        fail "someone else's file in a $mode folder: $(cat err)"
      written shared-$mode/out.txt root
    done
  fi
  # Target read-only.
  echo "$previous" >readonly.txt
  chmod 0444 readonly.txt
  expect_failure "Permission denied" as_user "$UP" "$UF/rgb24.bmp" readonly.txt
  keeps readonly.txt
fi
# Target is a folder.
mkdir folder.txt
expect_failure "Is a directory" "$P" "$F/rgb24.bmp" folder.txt

# Sources: unreadable, a folder, empty.
cp "$F/rgb24.bmp" secret.bmp
chmod 0000 secret.bmp
if $user_cases; then
  echo "$previous" >from-secret.txt
  chmod 0666 from-secret.txt
  expect_failure "Permission denied" as_user "$UP" secret.bmp from-secret.txt
  keeps from-secret.txt
fi
mkdir folder.bmp
expect_failure "Is a directory" "$P" folder.bmp
: >empty.bmp
expect_failure "empty file, not a picture" "$P" empty.bmp

# A source given as a pipe still converts.
"$P" <(cat "$F/rle8.bmp") piped.txt 2>err || fail "a pipe as source failed: $(cat err)"
cmp -s piped.txt "$F/rle8.txt" || fail "a pipe as source gave other bytes"

# LittleCMS that cannot be used, found before the system's: pictures that
# need no colour conversion convert as ever; the others are refused with
# the cause, and their targets kept.
lcms_functions="cmsGetEncodedCMMversion cmsCreateContext cmsDeleteContext cmsGetContextUserData
  cmsSetLogErrorHandlerTHR cmsOpenProfileFromMemTHR cmsCreate_sRGBProfileTHR cmsCreateRGBProfileTHR
  cmsCloseProfile cmsGetDeviceClass cmsGetColorSpace cmsIsMatrixShaper cmsIsTag cmsReadTag
  cmsD50_XYZ cmsBuildGamma cmsBuildParametricToneCurve cmsEvalToneCurveFloat cmsFreeToneCurve
  cmsCreateTransformTHR cmsDeleteTransform cmsDoTransform cmsSaveProfileToMem"
# fake_lcms FOLDER FUNCTION...: a liblcms2.so.2 in FOLDER with only those
# functions, each giving 2000 (version 2.0).
fake_lcms() {
  local dir=$1
  shift
  mkdir "$dir"
  for f in "$@"; do echo "int $f(void) { return 2000; }"; done >"$dir/fake.c"
  cc -shared -fPIC -o "$dir/liblcms2.so.2" "$dir/fake.c"
}
mkdir lcms-empty
: >lcms-empty/liblcms2.so.2
lcms_cases=("lcms-empty|file too short")
if command -v cc >/dev/null; then
  fake_lcms lcms-partial cmsGetEncodedCMMversion &&
    lcms_cases+=("lcms-partial|it has no cmsCreateContext")
  # shellcheck disable=SC2086
  fake_lcms lcms-old $lcms_functions &&
    lcms_cases+=("lcms-old|it is LittleCMS 2.0, older than the 2\\.[0-9]* this program needs")
fi
profiles=$(dirname "$F")/profiles
for case in "${lcms_cases[@]}"; do
  dir=$work/${case%%|*}
  LD_LIBRARY_PATH=$dir "$P" "$F/rgb24.bmp" "$dir.txt" 2>err || fail "$dir: an untagged bitmap failed: $(cat err)"
  written "$dir.txt"
  "$P" "$profiles/srgb-chunk.png" srgb-chunk.txt
  LD_LIBRARY_PATH=$dir "$P" "$profiles/srgb-chunk.png" "$dir-srgb.txt" 2>err ||
    fail "$dir: an sRGB picture failed: $(cat err)"
  cmp -s "$dir-srgb.txt" srgb-chunk.txt || fail "$dir: an sRGB picture gave other bytes"
  for picture in icc-adobe.png gama-100000.png; do
    echo "$previous" >"$dir-$picture.txt"
    expect_failure "converting its colours to sRGB needs LittleCMS (liblcms2\\.so\\.2), which could not be loaded: .*${case#*|}" \
      env LD_LIBRARY_PATH="$dir" "$P" "$profiles/$picture" "$dir-$picture.txt"
    keeps "$dir-$picture.txt"
  done
done

# Standard output closed, or full.
"$P" "$F/rgb24.bmp" - >&- 2>err
code=$?
[ "$code" = 1 ] || fail "closed standard output: exit $code"
[ "$(cat err)" = "panelconv: standard output: Bad file descriptor" ] || fail "closed standard output: $(cat err)"
"$P" "$F/rgb24.bmp" - >/dev/full 2>err
code=$?
[ "$code" = 1 ] || fail "full standard output: exit $code"
[ "$(cat err)" = "panelconv: standard output: No space left on device" ] || fail "full standard output: $(cat err)"

finish
