#!/usr/bin/env bash
# Runs a test program of the window on a real X display with a window
# manager instead of Qt's offscreen screen, so that its dialogs and boxes
# meet a real window system.
#   under_x_test.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
export QT_QPA_PLATFORM=xcb
"$@"
