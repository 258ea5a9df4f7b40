#!/usr/bin/env bash
# How long the window takes to show, the Linux build beside the Windows
# build under wine, on the same virtual display: from the start until the
# window manager shows its window, five rounds, interleaved.
#   bench/windows_startup.sh PANELCONV_GUI PANELCONV_GUI.EXE
set -euo pipefail
linux_gui=$(realpath "$1")
exe=$(realpath "$2")
source "$(dirname "$0")/../tests/gui/xsession.sh"
export WINEPREFIX=$work/wine WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$exe" >"$work/gui-wine"
chmod +x "$work/gui-wine"

# shown PROGRAM: seconds from its start until its window shows.
shown() {
  local t0 t1
  t0=$(date +%s.%N)
  start_gui "$1"
  t1=$(date +%s.%N)
  kill "$gui_pid" 2>/dev/null || true
  wait "$gui_pid" 2>/dev/null || true
  echo "$t1 - $t0" | bc
}
shown "$work/gui-wine" >/dev/null  # wine's first start sets itself up
for round in 1 2 3 4 5; do
  echo "round $round: Linux $(shown "$linux_gui") s, wine $(shown "$work/gui-wine") s"
done
