#!/usr/bin/env bash
# The whole road with the keyboard on a real display: Alt+S and a typed
# path, Alt+T and a typed path, Alt+C, then Enter on Convert; the written
# file must be the expected text byte for byte and the preview must show
# its dots.
#   keyboard_flow_test.sh PANELCONV_GUI SOURCE.bmp EXPECTED.txt [SCREENSHOT.png [TARGET.txt]]
# TARGET.txt, which must not exist yet, is the name typed for Target; by
# default one in a scratch folder.
set -euo pipefail
gui=$1
source_file=$2
expected=$3
screenshot=${4:-}
source "$(dirname "$0")/xsession.sh"
target=${5:-$work/panel.txt}
[ ! -e "$target" ] || fail "$target exists already"

start_gui "$gui"
sleep 0.3

choose s "$source_file"
choose t "$target"
[ ! -e "$target" ] || fail "Target wrote a file"
xdotool key --clearmodifiers alt+c
for _ in $(seq 50); do [ -e "$target" ] && break; sleep 0.1; done
[ -e "$target" ] || fail "Alt+C wrote no file: $(cat "$work/gui.log")"
cmp "$target" "$expected" || fail "the written text differs from $expected"

# The mnemonics pressed their buttons without moving the focus from
# Source, the first in tab order; Shift+Tab goes round to Convert, which
# Enter and the keypad's Enter press as Space would.
xdotool key --clearmodifiers shift+Tab
for key in Return KP_Enter; do
  rm "$target"
  xdotool key --clearmodifiers "$key"
  for _ in $(seq 50); do [ -e "$target" ] && break; sleep 0.1; done
  [ -e "$target" ] || fail "$key on Convert wrote no file: $(cat "$work/gui.log")"
  cmp "$target" "$expected" || fail "the text written on $key differs from $expected"
done
sleep 0.3

import -window root "$work/shot.png"
read -r cx cy < <(client_origin "$win")

# The colour the preview must show for panel pixel (x, y): the text's
# written levels turned back into the upper nibbles of each channel.
expected_dot() {
  local x=$1 y=$2 line pair
  line=$(sed -n "$((y + 1))p" "$expected")
  pair=${line:$((x / 2 * 15)):15}
  local d="${pair:2:2}${pair:7:2}${pair:12:2}"  # six written levels
  local o=$(((x % 2) * 3))
  local r=$((15 - 16#${d:o:1})) g=$((15 - 16#${d:o+1:1})) b=$((15 - 16#${d:o+2:1}))
  echo "$((r * 16)),$((g * 16)),$((b * 16))"
}

for cell in "0 0" "1 0" "10 5" "51 30" "96 66" "97 66"; do
  read -r x y <<<"$cell"
  want=$(expected_dot "$x" "$y")
  px=$((cx + 216 + 4 * x)) py=$((cy + 24 + 5 * y))
  for dot in "0 0" "2 3" "1 2"; do
    read -r l k <<<"$dot"
    got=$(pixel "$work/shot.png" $((px + l)) $((py + k)))
    [ "$got" = "$want" ] || fail "preview dot ($x, $y) at +$l+$k is $got, want $want"
  done
  [ "$(pixel "$work/shot.png" $((px + 3)) "$py")" = "0,0,0" ] || fail "gap column of ($x, $y) is not black"
  [ "$(pixel "$work/shot.png" "$px" $((py + 4)))" = "0,0,0" ] || fail "gap row of ($x, $y) is not black"
done

if [ -n "$screenshot" ]; then
  import -frame -window "$win" "$screenshot"
  echo "screenshot: $screenshot"
fi
xdotool key --clearmodifiers alt+F4
for _ in $(seq 50); do kill -0 "$gui_pid" 2>/dev/null || break; sleep 0.1; done
wait "$gui_pid" || fail "exit code $? after closing: $(cat "$work/gui.log")"
echo PASS
