#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch
# root and runs the converter from there; the CMake package it holds builds
# the firmware example with that converter.
#   package_test.sh BUILD_DIR FIRMWARE_EXAMPLE_DIR C_COMPILER
set -euo pipefail
build=$(realpath "$1")
example=$(realpath "$2")
cc=$3
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# The command line's format libraries are in itself; LittleCMS is loaded
# only for a picture that needs converting, so no library dependency shows
# it: the package must name it itself.
for lib in liblcms2-2 libqt6widgets6 qt6-qpa-plugins libstdc++6 libc6; do
  grep -q "$lib" <<<"$depends" || fail "the dependencies miss $lib"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/bin/panelconv usr/bin/panelconv-gui usr/share/applications/panelconv.desktop \
         usr/share/icons/hicolor/scalable/apps/panelconv.svg \
         usr/share/icons/hicolor/48x48/apps/panelconv.png \
         usr/share/man/man1/panelconv.1 usr/share/man/man1/panelconv-gui.1 \
         usr/share/doc/panelconv/README.md \
         usr/lib/cmake/panelconv/panelconvConfig.cmake \
         usr/lib/cmake/panelconv/panelconvConfigVersion.cmake \
         usr/lib/cmake/panelconv/panelconvTargets.cmake \
         usr/lib/cmake/panelconv/panelconvPanelData.cmake usr/share/pkgconfig/panelconv.pc; do
  [ -e "$root/$f" ] || fail "the package has no $f"
done
version=$("$root/usr/bin/panelconv" --version)
echo "$version"
[ "$version" = "panelconv $(dpkg-deb -f "$deb" Version)" ] || fail "version '$version' is not the package's"
# The command line carries the formats' libraries in itself; it reads each
# format from the package as it is installed, and converts a profile.
data=$(cd "$(dirname "$0")/../data" && pwd)
for picture in fixtures/rgb24.bmp profiles/icc-adobe.png codecs/jpeg/baseline-420.jpg \
               codecs/gif/global-table.gif codecs/webp/lossy.webp; do
  "$root/usr/bin/panelconv" "$data/$picture" "$work/out.txt" ||
    fail "the packaged panelconv cannot convert $picture"
done
# pkg-config names the unpacked program, wherever the package is unpacked.
if command -v pkg-config >/dev/null; then
  pc_program=$(PKG_CONFIG_PATH="$root/usr/share/pkgconfig" pkg-config --variable=panelconv panelconv)
  [ "$(realpath "$pc_program")" = "$root/usr/bin/panelconv" ] ||
    fail "pkg-config names $pc_program, not the package's panelconv"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/panelconv.desktop" || fail "desktop entry invalid"
fi

# Found where it is unpacked, it runs the unpacked converter.
cmake -S "$example" -B "$work/firmware" -G Ninja -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$root/usr" >"$work/firmware.log" 2>&1 ||
  fail "configuring the firmware example: $(cat "$work/firmware.log")"
grep -qF "$root/usr/bin/panelconv" "$work/firmware/build.ninja" ||
  fail "the firmware example does not run the package's panelconv"
cmake --build "$work/firmware" >"$work/firmware.log" 2>&1 ||
  fail "building the firmware example: $(cat "$work/firmware.log")"
"$work/firmware/firmware" || fail "the firmware example fails with the package's panelconv"
echo PASS
