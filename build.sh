#!/usr/bin/env bash
# Sets up, builds and runs panelconv on Debian 12.
#
#   ./build.sh run    install what is missing, build, start the tool
#   ./build.sh test   install what is missing, build, run every test (also
#                     with sanitizers, the fuzz targets briefly, and the web
#                     page in a headless browser)
#   ./build.sh web    install what is missing, build the web page and serve
#                     it on 127.0.0.1 (PORT, default 8000)
#   ./build.sh windows       cross-build both programs for 64-bit Windows
#                            into a zip (Qt is built once and kept in
#                            PANELCONV_CACHE, default ~/.cache/panelconv)
#   ./build.sh test-windows  that, and both programs run under wine against
#                            the Linux build, the window on a real display
#
# Packages come from apt-get (through sudo when not root), and the web page's
# LittleCMS from npm as web/package-lock.json pins it; the Windows build's
# libraries and Qt from Debian's source packages (apt-get source, with a
# deb-src entry added beside the system's own); nothing else is downloaded.
set -euo pipefail
cd "$(dirname "$0")"

usage() { sed -n '2,19s/^# \{0,1\}//p' "$0"; }

# What building needs, and what only the tests need. LittleCMS converts
# colour profiles; zlib inflates a PNG's iCCP chunk.
build_packages=(build-essential cmake ninja-build pkg-config
                qt6-base-dev libgl-dev libpng-dev libjpeg-dev libgif-dev libwebp-dev
                libstb-dev fonts-dejavu-core liblcms2-dev zlib1g-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth openbox xdotool wmctrl x11-utils imagemagick
               clang libclang-rt-14-dev util-linux dpkg-dev desktop-file-utils time
               python3-numpy python3-scipy python3-skimage python3-pil libvips-tools)
# The web page: the core in WebAssembly; and its test in a real browser.
web_packages=(emscripten python3 cmake ninja-build libstb-dev)
web_test_packages=(chromium chromium-driver python3-selenium python3-pil python3-numpy
                   libgs-common imagemagick)
# Windows: the cross compiler, wine to run the programs, and the -dev
# packages whose versions say which Debian source packages are built (Qt's
# cross build also runs the host's moc, rcc and uic); groff writes the
# manual pages as text.
windows_packages=(mingw-w64 wine wine64 dpkg-dev groff-base cmake ninja-build pkg-config
                  libstb-dev qt6-base-dev qt6-base-dev-tools zlib1g-dev libpng-dev
                  libjpeg62-turbo-dev libwebp-dev libgif-dev liblcms2-dev)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# npm comes with Node.js where Node.js is not Debian's own: only a machine
# without any npm gets Debian's.
install_npm() {
  command -v npm >/dev/null || install_missing npm
}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source needs a deb-src entry: one with the mirrors and suites of
# the system's own entries, added once.
add_deb_src() {
  if grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources ||
     grep -Eqs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    return 0
  fi
  echo "Adding a deb-src entry for apt-get source"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/panelconv-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      as_root tee /etc/apt/sources.list.d/panelconv-deb-src.list >/dev/null
  fi
  as_root apt-get update -q
}

# windows_build DIR gui|cli: the picture libraries (and with gui Qt) from
# Debian's sources into the cache, then the programs (with gui, the window
# too) into DIR.
windows_cache=${PANELCONV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/panelconv}
windows_build() {
  install_missing "${windows_packages[@]}"
  add_deb_src
  local dir=$1 packages="zlib;libpng;libjpeg-turbo;libwebp;giflib;lcms2" gui=OFF
  [ "$2" = gui ] && packages+=";qt6-base" gui=ON
  local jobs
  jobs=$(nproc)
  [ "$jobs" -le 6 ] || jobs=6
  cmake -DTHIRD_PARTY_TOOLCHAIN=cmake/mingw-w64-x86_64.cmake -DTHIRD_PARTY_CACHE="$windows_cache" \
        -DTHIRD_PARTY_TAG=x86_64-w64-mingw32 "-DTHIRD_PARTY_PACKAGES=$packages" \
        -DTHIRD_PARTY_JOBS="$jobs" -P cmake/ThirdParty.cmake
  local prefixes
  prefixes=$(sed -n 's/^set(THIRD_PARTY_PREFIXES "\(.*\)")$/\1/p' \
                 "$windows_cache/x86_64-w64-mingw32/prefixes.cmake")
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DPANELCONV_TESTS=OFF -DPANELCONV_GUI=$gui \
        "-DPANELCONV_CROSS_PREFIXES=$prefixes"
  cmake --build "$dir" -j"$jobs"
}

case "${1:-}" in
  run)
    install_missing "${build_packages[@]}"
    build app
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec build/app/app/panelconv-gui
    fi
    echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the"
    echo "window cannot open; build/app/app/panelconv-gui opens it on a desktop."
    echo "Converting the sample picture with the command-line converter instead:"
    echo "  build/app/cli/panelconv samples/sample.bmp build/sample.txt --preview build/sample-preview.png"
    build/app/cli/panelconv samples/sample.bmp build/sample.txt --preview build/sample-preview.png
    echo "First bytes of build/sample.txt ($(wc -c <build/sample.txt) bytes):"
    head -c 120 build/sample.txt
    echo " ..."
    ;;
  test)
    install_missing "${build_packages[@]}" "${test_packages[@]}" \
                    "${web_packages[@]}" "${web_test_packages[@]}" "${windows_packages[@]}"
    install_npm
    # The release build, the same suite under AddressSanitizer and
    # UndefinedBehaviorSanitizer, and every fuzz target over its seeds.
    build ci
    ctest --preset ci
    build sanitize
    ctest --preset sanitize
    build fuzz
    ctest --preset fuzz
    # The page, compared in the browser with the ci build's panelconv.
    build web
    ctest --preset web
    # panelconv.exe, cross-built, under wine beside the ci build. The
    # window's Windows build (Qt, 38 CPU-minutes) is ./build.sh test-windows.
    windows_build build/windows-cli cli
    tests/windows/wine_test.sh build/ci/cli/panelconv build/windows-cli/cli/panelconv.exe .
    ;;
  windows)
    windows_build build/windows gui
    windows/package.sh build/windows "$windows_cache/x86_64-w64-mingw32/prefixes.cmake"
    ;;
  test-windows)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    build ci
    windows_build build/windows gui
    windows/package.sh build/windows "$windows_cache/x86_64-w64-mingw32/prefixes.cmake"
    tests/windows/wine_test.sh build/ci/cli/panelconv build/windows/cli/panelconv.exe .
    tests/windows/window_test.sh build/ci/app/panelconv-gui build/windows/app/panelconv-gui.exe .
    ;;
  web)
    install_missing "${web_packages[@]}"
    install_npm
    build web
    echo "The page is the folder build/web/site: put it on any static host as it is."
    echo "Serving it here until Ctrl+C:"
    exec /usr/bin/python3 web/serve.py build/web/site "${PORT:-8000}"
    ;;
  *)
    usage
    exit 2
    ;;
esac
