#!/usr/bin/env bash
# Dithering quality of every --levels mode at 15, 20, 30 and 40 px/degree
# beside ImageMagick's, measured in one run and printed as tables (S-CIELAB
# CIEDE2000 and times ImageMagick's, on the bench photos and on pictures
# kept out of the tuning; SSIM on L*; banding on grey ramps; the times of
# diffusion and best), then the targets met or missed. Run by hand, not a
# test:
#   bench/quality.sh [BUILD_DIR] [quality.py options]
# BUILD_DIR is a build of panelconv (default build/ci). Needs
# Debian's python3-skimage, python3-scipy, python3-numpy, python3-pil and
# ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/ci}
tool=$build/cli/panelconv
if [ ! -x "$tool" ]; then
  echo "no $tool: build first (cmake --preset ci && cmake --build --preset ci)" >&2
  exit 2
fi
exec /usr/bin/python3 "$here/quality.py" --tool "$tool" "${@:2}"
