#!/usr/bin/env bash
# The window's Windows build under wine on a real (virtual) display, as a
# user goes: Alt+S and the source bitmap's Windows name typed into the
# file dialog (Qt's own, as on Linux), Alt+T and the target's, Alt+C; the
# text written must be the one the Linux window writes for that bitmap (its
# real-window test holds it to this same file). Then Alt+F4: the program
# ends with 0 and has left the user's registry as it found it (Qt's file
# dialog would keep its folders, history and columns in
# HKEY_CURRENT_USER\Software\QtProject).
# bench/windows_startup.sh times the start beside Linux.
#   window_test.sh PANELCONV_GUI PANELCONV_GUI.EXE SOURCE_DIR
set -euo pipefail
linux_gui=$(realpath "$1")
exe=$(realpath "$2")
src=$(realpath "$3")
source_file=$src/tests/data/fixtures/rgb24.bmp
expected=$src/tests/data/fixtures/rgb24.txt
source "$src/tests/gui/xsession.sh"
wine_gui "$exe"
# wine's drive Z: is the Linux root.
windows_name() { echo "Z:$1" | tr '/' '\\'; }

# The user's part of the registry as text, without wine's own keys
# (Software\Wine: its font cache notes each program's code page).
user_registry() {
  wine reg export HKEY_CURRENT_USER "$work/user.reg" /y >/dev/null 2>&1 ||
    fail "wine's reg did not export HKEY_CURRENT_USER"
  iconv -f UTF-16 -t UTF-8 "$work/user.reg" | tr -d '\r' |
    awk '/^\[/ { skip = $0 == "[HKEY_CURRENT_USER\\Software\\Wine]" ||
                       index($0, "[HKEY_CURRENT_USER\\Software\\Wine\\") == 1 }
         !skip'
}
user_registry >"$work/registry.before"

target=$work/panel.txt
start_gui "$work/gui-wine"
sleep 0.5
# As xsession.sh's choose, waiting longer (wine's dialogs are slower) and
# until the main window is active again: wine's dialog may be gone before
# its owner has the keyboard back.
choose() {
  open_modal "alt+$1" >/dev/null
  sleep 1
  xdotool type --delay 20 "$2"
  sleep 0.5
  for _ in 1 2 3 4 5 6; do
    xdotool key Return
    sleep 1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && return 0
  done
  import -window root "$work/dialog.png" 2>/dev/null || true
  fail "the dialog of Alt+$1 did not close"
}
choose s "$(windows_name "$source_file")"
choose t "$(windows_name "$target")"
[ ! -e "$target" ] || fail "Target wrote a file"
xdotool key --clearmodifiers alt+c
for _ in $(seq 100); do [ -s "$target" ] && break; sleep 0.1; done
[ -e "$target" ] || fail "Alt+C wrote no file: $(cat "$work/gui.log")"
sleep 0.5
cmp "$target" "$expected" || fail "panelconv-gui.exe wrote other bytes than the Linux window"

close_gui
user_registry >"$work/registry.after"
if grep -i 'QtProject' "$work/registry.after"; then
  fail "Qt's file dialog kept its state in the registry (above)"
fi
diff "$work/registry.before" "$work/registry.after" ||
  fail "the window changed the user's registry (the lines above)"
echo PASS
