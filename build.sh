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
# Packages come from apt-get (through sudo when not root), and the cross
# builds' libraries (and the Windows window's Qt) from Debian's source
# packages (apt-get source, at the installed -dev packages' versions);
# nothing else is downloaded.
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
               python3-numpy python3-scipy python3-skimage python3-pil libvips-tools
               gcc-arm-none-eabi libnewlib-arm-none-eabi gcc-avr avr-libc binutils-avr sdcc meson
               python3-fusepy)
# The web page: the core in WebAssembly; and its test in a real browser.
web_packages=(emscripten python3 cmake ninja-build libstb-dev dpkg-dev)
# The libraries the cross builds compile from Debian's source packages
# (cmake/ThirdParty.cmake), each at the version of its -dev package here.
source_dev_packages=(libjpeg-dev libpng-dev zlib1g-dev libgif-dev libwebp-dev liblcms2-dev)
web_test_packages=(chromium chromium-driver python3-selenium python3-pil python3-numpy
                   libgs-common imagemagick)
# Windows: the cross compiler, wine to run the programs, and Qt's -dev
# packages: their version is the qt6-base source built, and its cross build
# runs their moc, rcc and uic. groff writes the manual pages as text.
windows_packages=(mingw-w64 wine wine64 dpkg-dev groff-base cmake ninja-build
                  libstb-dev qt6-base-dev qt6-base-dev-tools)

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

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# What cmake/ThirdParty.cmake needs: the -dev packages, whose versions it
# builds, and apt-get source for Debian's archive: a deb-src entry beside
# each deb entry of Debian's own sources, added once.
install_debian_sources() {
  install_missing "${source_dev_packages[@]}" dpkg-dev
  if ! apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources; then
    local list=/etc/apt/sources.list.d/panelconv-deb-src
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee "$list.sources" >/dev/null
    else
      sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list |
        as_root tee "$list.list" >/dev/null
    fi
    echo "Added Debian's source packages to apt: $list"
    as_root apt-get update -q
  fi
}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1"
}

# windows_build DIR gui|cli: both programs (with cli, the command line
# alone) for 64-bit Windows into DIR: the picture libraries from Debian's
# sources with the build (cmake/ThirdParty.cmake), and for the window Qt,
# built once into PANELCONV_CACHE.
windows_cache=${PANELCONV_CACHE:-${XDG_CACHE_HOME:-${HOME:-$PWD/build}/.cache}/panelconv}
windows_build() {
  install_missing "${windows_packages[@]}"
  install_debian_sources
  local dir=$1 gui=OFF jobs
  [ "$2" = gui ] && gui=ON
  jobs=$(nproc)
  [ "$jobs" -le 6 ] || jobs=6
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DPANELCONV_TESTS=OFF -DPANELCONV_GUI=$gui \
        "-DPANELCONV_QT_CACHE=$windows_cache" -DPANELCONV_QT_JOBS="$jobs"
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
    # The release build, the same suite under AddressSanitizer and
    # UndefinedBehaviorSanitizer, and every fuzz target over its seeds.
    build ci
    ctest --preset ci
    build sanitize
    ctest --preset sanitize
    build fuzz
    ctest --preset fuzz
    # The page, compared in the browser with the ci build's panelconv.
    install_debian_sources
    build web
    ctest --preset web
    # panelconv.exe, cross-built, under wine beside the ci build. The
    # window's Windows build (Qt, 38 CPU-minutes) is ./build.sh test-windows.
    windows_build build/windows-cli cli
    tests/windows/wine_test.sh build/ci/cli/panelconv build/windows-cli/cli/panelconv.exe .
    tests/windows/firmware_test.sh . build/ci build/windows-cli
    ;;
  windows)
    windows_build build/windows gui
    windows/package.sh build/windows
    ;;
  test-windows)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    build ci
    windows_build build/windows gui
    windows/package.sh build/windows
    tests/windows/wine_test.sh build/ci/cli/panelconv build/windows/cli/panelconv.exe .
    tests/windows/firmware_test.sh . build/ci build/windows
    tests/windows/window_test.sh build/ci/app/panelconv-gui build/windows/app/panelconv-gui.exe .
    ;;
  web)
    install_missing "${web_packages[@]}"
    install_debian_sources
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
