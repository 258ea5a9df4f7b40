#!/usr/bin/env bash
# Where no display can be opened the window program says so in one line on
# standard error and exits with 1: no abort, no core dump.
#   no_display_test.sh PANELCONV_GUI
set -uo pipefail
gui=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
status=0
for display in "" ":987"; do
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" timeout 20 "$gui" 2>"$err" >/dev/null
  code=$?
  lines=$(wc -l <"$err")
  echo "DISPLAY='$display': exit $code, stderr: $(cat "$err")"
  if [ "$code" != 1 ] || [ "$lines" != 1 ] || ! grep -q 'cannot open a display' "$err"; then
    echo "FAIL: want exit 1 and one line saying so" >&2
    status=1
  fi
done
exit $status
