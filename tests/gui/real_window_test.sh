#!/usr/bin/env bash
# The window program on a real X display with a window manager: it opens
# where its description puts it, shows its controls, converts on Alt+C and
# exits with 0 when its window is closed.
#   real_window_test.sh PANELCONV_GUI [SCREENSHOT.png]
set -euo pipefail
gui=$1
screenshot=${2:-}
source "$(dirname "$0")/xsession.sh"

start_gui "$gui"
sleep 0.5
read -r cx cy < <(client_origin "$win")
read -r cw ch < <(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r fl fr ft fb <<<"$extents"
echo "client ${cw}x${ch} at $cx,$cy; frame $fl $fr $ft $fb"
[ "$((cx - fl)),$((cy - ft))" = "192,114" ] || fail "window at $((cx - fl)),$((cy - ft)), not 192,114"
[ "$((cw + fl + fr))x$((ch + ft + fb))" = "649x438" ] ||
  fail "window is $((cw + fl + fr))x$((ch + ft + fb)) with its frame, not 649x438"

xdotool key --clearmodifiers alt+c
sleep 0.5
kill -0 "$gui_pid" 2>/dev/null || fail "the program ended on Alt+C: $(cat "$work/gui.log")"
import -window root "$work/shot.png"
shot=$work/shot.png

face=$(pixel "$shot" $((cx + 4)) $((cy + 4)))
[ "$face" != "0,0,0" ] || fail "the window's face is black"

# check_image NAME LEFT TOP WIDTH HEIGHT: black inside, the face just outside.
check_image() {
  local x=$((cx + $2)) y=$((cy + $3)) w=$4 h=$5
  [ "$(region_max "$shot" "$w" "$h" "$x" "$y")" = 0 ] || fail "$1 is not all black"
  for edge in "$w 1 $x $((y - 1))" "$w 1 $x $((y + h))" "1 $h $((x - 1)) $y" "1 $h $((x + w)) $y"; do
    # shellcheck disable=SC2086
    [ "$(colours "$shot" $edge)" = 1 ] && [ "$(region_min "$shot" $edge)" -gt 0 ] ||
      fail "$1 is not bounded by the face at its edge ($edge)"
  done
}
check_image Image1 48 72 98 67
check_image Image2 216 24 392 335

# check_control NAME LEFT TOP WIDTH HEIGHT: drawn within its place, face
# all round it.
check_control() {
  local x=$((cx + $2)) y=$((cy + $3)) w=$4 h=$5
  [ "$(colours "$shot" "$w" "$h" "$x" "$y")" -gt 2 ] || fail "$1 is not drawn at its place"
  for edge in "$((w + 2)) 1 $((x - 1)) $((y - 1))" "$((w + 2)) 1 $((x - 1)) $((y + h))" \
              "1 $h $((x - 1)) $y" "1 $h $((x + w)) $y"; do
    # shellcheck disable=SC2086
    [ "$(colours "$shot" $edge)" = 1 ] || fail "$1 is drawn beyond its place ($edge)"
  done
}
check_control Button1 16 168 75 25
check_control Edit1 16 200 177 21
check_control Button2 16 232 75 25
check_control Edit2 16 264 177 21
check_control Button3 64 304 75 25
for edit in "16 200" "16 264"; do
  read -r ex ey <<<"$edit"
  [ "$(pixel "$shot" $((cx + ex + 88)) $((cy + ey + 10)))" = "255,255,255" ] ||
    fail "the edit at $edit has no white field"
done

if [ -n "$screenshot" ]; then
  import -frame -window "$win" "$screenshot"
  echo "screenshot: $screenshot"
fi

xdotool key --clearmodifiers alt+F4
for _ in $(seq 50); do kill -0 "$gui_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$gui_pid" 2>/dev/null; then fail "the window did not close on Alt+F4"; fi
set +e
wait "$gui_pid"
code=$?
set -e
[ "$code" = 0 ] || fail "exit code $code after closing the window: $(cat "$work/gui.log")"
echo "PASS"
