#!/usr/bin/env bash
# Takes the README's screenshot on a private X display: the window after
# Source (the sample picture), Target and Convert, chosen with the keyboard.
#   docs/make-screenshot.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
"$build/cli/panelconv" "$here/samples/sample.bmp" "$expected"
bash "$here/tests/gui/keyboard_flow_test.sh" "$build/app/panelconv-gui" \
  "$here/samples/sample.bmp" "$expected" "$here/docs/panelconv-window.png"
