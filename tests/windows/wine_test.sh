#!/usr/bin/env bash
# The Windows command line against the Linux one: every command-line test
# that means something on Windows runs with twin.sh standing in for
# panelconv, which runs panelconv.exe under wine with the same arguments and
# input and compares bytes, exit codes and messages with the Linux build's.
# The tests' own checks go on against the Linux build. Fails on any
# difference, and lists them.
#   wine_test.sh PANELCONV PANELCONV.EXE SOURCE_DIR
set -uo pipefail
linux=$(realpath "$1")
exe=$(realpath "$2")
src=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
data=$src/tests/data
work=$(mktemp -d)
# Wine's own folder, made fresh: a 0700 folder of another user's would be
# refused.
export WINEPREFIX=$work/wine WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
wineboot -i >/dev/null 2>&1 || true
wineserver -p 2>/dev/null || true  # kept running between the runs
export TWIN_LINUX=$linux TWIN_EXE=$exe TWIN_UID=$(id -u)
# Named panelconv, as a test that puts its folder on PATH calls it.
mkdir "$work/bin"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$here/twin.sh" >"$work/bin/panelconv"
chmod +x "$work/bin/panelconv"
status=0
# The streams (FIFOs), faults (a stand-in LittleCMS loaded in its place,
# resource limits, full disks) and batch-memory (resource limits) tests are
# about what Windows does not have or does otherwise; the rest run whole.
tests=(
  "cli_test.sh $data/fixtures"
  "options_test.sh $data/fixtures"
  "targets_test.sh $data/fixtures"
  "frames_test.sh $data/frames $data/fixtures"
  "streams_test.sh $data/fixtures $data/bmpsuite"
  "fixtures_test.sh $data $src/samples"
)
for t in "${tests[@]}"; do
  read -r script dirs <<<"$t"
  script_dir=$src/tests/cli
  [ -f "$script_dir/$script" ] || script_dir=$here
  export TWIN_LOG=$work/${script%.sh}.log
  : >"$TWIN_LOG"
  # shellcheck disable=SC2086
  if ! bash "$script_dir/$script" "$work/bin/panelconv" $dirs >"$work/out" 2>&1; then
    echo "FAIL: $script itself failed with panelconv.exe beside it:"
    tail -20 "$work/out"
    status=1
  fi
  same=$(grep -c '^SAME' "$TWIN_LOG")
  os=$(grep -c '^SAME	os-text' "$TWIN_LOG")
  skipped=$(grep -c '^SKIP' "$TWIN_LOG")
  diffs=$(grep -c '^DIFF' "$TWIN_LOG")
  echo "$script: $same runs the same ($os with the system's own words for an error), $diffs different, $skipped not for Windows"
  if [ "$diffs" -gt 0 ]; then
    grep '^DIFF' "$TWIN_LOG" | head -40
    status=1
  fi
done
[ $status = 0 ] && echo PASS
exit $status
