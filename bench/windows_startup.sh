#!/usr/bin/env bash
# How long the window takes to show, the Linux build beside the Windows
# build under wine, on the same virtual display: from the start until the
# window manager shows its window, five rounds, interleaved.
#   bench/windows_startup.sh PANELCONV_GUI PANELCONV_GUI.EXE
set -euo pipefail
linux_gui=$(realpath "$1")
exe=$(realpath "$2")
source "$(dirname "$0")/../tests/gui/xsession.sh"
wine_gui "$exe"

# shown PROGRAM: seconds from its start until its window shows, looked
# for every 10 ms (xdotool's --sync looks only every half second).
shown() {
  local t0 t1 pid
  t0=$(date +%s.%N)
  "$1" >"$work/gui.log" 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    [ -n "$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null)" ] && break
    sleep 0.01
  done
  t1=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Gone before the next round starts.
  while [ -n "$(xdotool search --name '^Form1$' 2>/dev/null)" ]; do sleep 0.05; done
  echo "$t1 - $t0" | bc
}
shown "$work/gui-wine" >/dev/null  # wine's first start sets itself up
for round in 1 2 3 4 5; do
  echo "round $round: Linux $(shown "$linux_gui") s, wine $(shown "$work/gui-wine") s"
done
