#!/usr/bin/env bash
# Source and Target on a real display, as a user goes through them:
#  - the Target dialog opens beside the source with NAME.txt offered, and
#    Enter takes it;
#  - the source itself as Target is refused with an error box, and the
#    picture's file stays as it was;
#  - after a failed load the Source field still shows the picture kept,
#    which Convert then converts;
#  - Alt+O opens the Options dialog;
#  - the program leaves nothing behind in the user's folders: no state
#    between runs (Qt's file dialog would keep its folders and columns).
#   source_target_test.sh PANELCONV_GUI SOURCE.bmp EXPECTED.txt
set -euo pipefail
gui=$1
fixture=$2
expected=$3
source "$(dirname "$0")/xsession.sh"

# A home of its own, to see what the program leaves there.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
       XDG_STATE_HOME=$work/home/state XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
pics=$work/pictures
mkdir -p "$pics"
cp "$fixture" "$pics/pic.bmp"
printf 'BM not really' >"$pics/broken.bmp"

start_gui "$gui"
sleep 0.3
choose s "$pics/pic.bmp"
choose t  # the suggestion as it is
xdotool key --clearmodifiers alt+c
for _ in $(seq 50); do [ -e "$pics/pic.txt" ] && break; sleep 0.1; done
[ -e "$pics/pic.txt" ] || fail "Enter in the Target dialog did not give $pics/pic.txt: $(ls "$pics")"
cmp "$pics/pic.txt" "$expected" || fail "the text written differs from $expected"

# The source as target: an error box, and the bitmap is untouched.
choose t "$pics/pic.bmp"
box=$(open_modal alt+c)
answer_modal "$box" Return
cmp "$pics/pic.bmp" "$fixture" || fail "Convert overwrote its own source"

# A failed load: an error box; the field shows what it showed before.
edit_shot() {
  import -window root "$1"
  read -r cx cy < <(client_origin "$win")
  convert "$1" -crop "177x21+$((cx + 16))+$((cy + 200))" +repage "$2"
}
edit_shot "$work/before.png" "$work/edit-before.png"
box=$(open_modal alt+s)
sleep 0.5
xdotool type --delay 10 "$pics/broken.bmp"
sleep 0.3
xdotool key Return
# The file dialog closes and the loader's error box takes its place.
for _ in $(seq 50); do
  now=$(xdotool getactivewindow 2>/dev/null || true)
  [ -n "$now" ] && [ "$now" != "$box" ] && [ "$now" != "$win" ] && break
  sleep 0.1
done
[ -n "$now" ] && [ "$now" != "$box" ] && [ "$now" != "$win" ] || fail "no error box for the broken source"
answer_modal "$now" Return
sleep 0.3
edit_shot "$work/after.png" "$work/edit-after.png"
[ "$(compare -metric AE "$work/edit-before.png" "$work/edit-after.png" null: 2>&1)" = 0 ] ||
  fail "after the failed load the Source field no longer shows the picture kept"
choose t "$pics/again.txt"
xdotool key --clearmodifiers alt+c
for _ in $(seq 50); do [ -e "$pics/again.txt" ] && break; sleep 0.1; done
cmp "$pics/again.txt" "$expected" || fail "after the failed load Convert did not convert the picture kept"

# Alt+O opens the Options dialog over the window; Escape closes it.
options=$(open_modal alt+o)
[ "$(xdotool getwindowname "$options")" = Options ] ||
  fail "Alt+O opened '$(xdotool getwindowname "$options")', not the Options dialog"
answer_modal "$options" Escape
close_gui

left=$(find "$HOME" -type f)
[ -z "$left" ] || fail "the program left state behind: $left"
echo PASS
