# Sourced by the real-window tests: a private X display with a window
# manager, torn down on exit, and helpers to look at what it shows.
# Skips (exit 77) where the tools are missing.
#   XSESSION_SCREEN  the screen's size (default 1024x768)
#   XSESSION_WM      the window manager (default openbox)
screen=${XSESSION_SCREEN:-1024x768}
wm=${XSESSION_WM:-openbox}

for tool in Xvfb "$wm" xdotool wmctrl xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb chooses a free display and tells it on fd 3.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

case $wm in
  openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
  *) "$wm" >"$work/wm.log" 2>&1 & ;;
esac
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# wine_gui EXE: a private wine prefix, its server ended on exit, and
# $work/gui-wine, which starts the Windows program EXE under it.
wine_gui() {
  export WINEPREFIX=$work/wine WINEDEBUG=-all
  wineboot -i >/dev/null 2>&1 || true
  wineserver -p 2>/dev/null || true
  trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
  printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$1" >"$work/gui-wine"
  chmod +x "$work/gui-wine"
}

# wait_window NAME: prints the id of the visible window of that title.
wait_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# start_gui PROGRAM: starts the window program with its output in
# $work/gui.log, waits for its window and activates it; sets gui_pid and win.
start_gui() {
  "$1" >"$work/gui.log" 2>&1 &
  gui_pid=$!
  win=$(wait_window Form1) || fail "no window titled Form1: $(cat "$work/gui.log")"
  [ -n "$win" ] || fail "no window titled Form1: $(cat "$work/gui.log")"
  xdotool windowactivate --sync "$win"
}

# client_origin ID: the screen position of the window's client area.
client_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'
}
# client_size ID: the size of the window's client area.
client_size() {
  xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'
}
# frame_extents ID: the frame's width left, right, top and bottom.
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'
}
# outer_geometry ID: the framed window as "X,Y WxH".
outer_geometry() {
  local cx cy cw ch fl fr ft fb
  read -r cx cy < <(client_origin "$1")
  read -r cw ch < <(client_size "$1")
  read -r fl fr ft fb < <(frame_extents "$1")
  echo "$((cx - fl)),$((cy - ft)) $((cw + fl + fr))x$((ch + ft + fb))"
}
# work_area: the part of the screen the window manager leaves to windows,
# as "X,Y WxH".
work_area() {
  xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | {
    read -r x y w h _
    echo "$x,$y ${w}x$h"
  }
}
# window_state ID: the window's states, such as "maximized_vert".
window_state() {
  xprop -id "$1" _NET_WM_STATE | sed -n 's/.*= //p' | tr -d ' ' | tr ',' '\n' |
    sed 's/^_NET_WM_STATE_//' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ' | sed 's/ $//'
}
# settle ID WANT WHAT: waits until `WHAT ID` prints WANT and still does a
# moment later; fails otherwise.
settle() {
  local got=""
  for _ in $(seq 100); do
    got=$("$3" "$1")
    if [ "$got" = "$2" ]; then
      sleep 0.5
      got=$("$3" "$1")
      [ "$got" = "$2" ] && return 0
    fi
    sleep 0.1
  done
  fail "$3 is '$got', not '$2'"
}

# region_max FILE W H X Y: the largest channel value in the region (0-255).
region_max() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -depth 8 -separate \
    -format '%[max] ' info: | tr ' ' '\n' | sort -n | tail -n 1
}
# region_min FILE W H X Y: the smallest channel value in the region.
region_min() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -depth 8 -separate \
    -format '%[min] ' info: | tr ' ' '\n' | grep . | sort -n | head -n 1
}
# pixel FILE X Y: the colour as "r,g,b".
pixel() {
  convert "$1" -depth 8 -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}
# colours FILE W H X Y: how many different colours the region has.
colours() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -format '%k' info:
}

# open_modal KEYS: presses KEYS in the main window and prints the id of the
# window that becomes active instead (a dialog or a message box).
open_modal() {
  xdotool key --clearmodifiers "$1"
  local dialog=""
  for _ in $(seq 300); do
    dialog=$(xdotool getactivewindow 2>/dev/null || true)
    [ -n "$dialog" ] && [ "$dialog" != "$win" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] && [ "$dialog" != "$win" ] || fail "$1 opened no window"
  echo "$dialog"
}
# answer_modal ID KEYS...: presses the keys until the window ID has closed
# and the main window is active again.
answer_modal() {
  local dialog=$1
  shift
  for _ in 1 2 3 4 5 6; do
    xdotool key "$@"
    sleep 1
    xdotool getwindowname "$dialog" >/dev/null 2>&1 || return 0
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && return 0
  done
  fail "the window $dialog did not close"
}
# choose KEY PATH: opens a file dialog with Alt+KEY, types PATH (none:
# takes what the dialog suggests) and presses Enter.
choose() {
  local dialog
  dialog=$(open_modal "alt+$1")
  sleep 0.5
  if [ -n "${2:-}" ]; then
    xdotool type --delay 10 "$2"
    sleep 0.3
  fi
  answer_modal "$dialog" Return
}
# close_gui: closes the window with Alt+F4; the program must end with 0.
close_gui() {
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 50); do kill -0 "$gui_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$gui_pid" 2>/dev/null; then fail "the window did not close on Alt+F4"; fi
  local code=0
  wait "$gui_pid" || code=$?
  [ "$code" = 0 ] || fail "exit code $code after closing the window: $(cat "$work/gui.log")"
}
