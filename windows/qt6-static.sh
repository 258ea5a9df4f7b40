#!/usr/bin/env bash
# Builds Qt 6 (qt6-base, as Debian ships it) for 64-bit Windows, static,
# with only what the window needs, into a cache outside the source tree:
#
#   windows/qt6-static.sh CACHE_DIR [JOBS]     prints the install prefix
#
# The source is Debian's (apt-get source, needs a deb-src entry) at the
# version of the host's qt6-base-dev: Qt's cross build runs the host's moc,
# rcc and uic, which must be the same version. The prefix is keyed on that
# version, so a second run finds it and builds nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=$1
jobs=${2:-6}
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
prefix=$cache/qt6-base-$version-x86_64-w64-mingw32-static
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
work=$cache/work/qt6-base-$version
rm -rf "$work" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get source -q "qt6-base=$version" >&2)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
# Tablet support is off: the window takes no pen input, and mingw-w64's
# headers lack part of the pointer API it needs. Direct2D stays on. No
# OpenGL, network, SQL, D-Bus, printing or test library: the window uses
# Widgets only, and every feature left out is compile time saved.
cmake -S "$src" -B "$work/build" -G Ninja >&2 \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_doubleconversion=OFF
cmake --build "$work/build" -j"$jobs" >&2
cmake --install "$work/build" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
