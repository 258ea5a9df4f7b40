#!/usr/bin/env bash
# The Windows zip: both programs, the manual pages as text, a README, the
# licence of every library inside, and (Qt being linked statically) what
# the LGPL asks for relinking the window with another Qt: its object files,
# the other archives it links, and the link command as a script.
#   windows/package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=panelconv-$version-windows-x86_64
out=$build/$name
rm -rf "$out" "$out.zip"
mkdir -p "$out/manual" "$out/licences"
strip=x86_64-w64-mingw32-strip
qt=$(sed -n 's/^PANELCONV_QT_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")

# Windows' own tools show LF text well since Windows 10; CR LF all the same
# for any other.
crlf() { sed 's/\r*$/\r/'; }

"$strip" -o "$out/panelconv.exe" "$build/cli/panelconv.exe"
gui=$build/app/panelconv-gui.exe
[ -f "$gui" ] && "$strip" -o "$out/panelconv-gui.exe" "$gui"

for page in "$src"/docs/*.1; do
  base=$(basename "$page" .1)
  [ "$base" = panelconv-gui ] && [ ! -f "$gui" ] && continue
  groff -t -man -Tutf8 -P-cbou "$page" 2>/dev/null | crlf >"$out/manual/$base.txt"
done

# Each library's licence as cmake/ThirdParty.cmake lists it, with Debian's
# copyright file of its source beside it (every file's terms).
while IFS='=' read -r entry file; do
  [ -n "$entry" ] || continue
  lib=${entry%% (*}  # "zlib (Debian's zlib 1:1.2.13.dfsg-1)": its folder is zlib
  [ "$lib" = Qt ] && [ ! -f "$gui" ] && continue
  mkdir -p "$out/licences/$lib"
  if [ "$lib" = Qt ]; then
    cp "$(dirname "$file")"/* "$out/licences/Qt/"
  else
    cp "$file" "$out/licences/$lib/"
    cp "$(dirname "$file")/debian/copyright" "$out/licences/$lib/copyright"
  fi
  if [ "$entry" != "$lib" ]; then
    echo "${entry#"$lib" (}" | sed 's/)$//' >"$out/licences/$lib/VERSION.txt"
  fi
done <"$build/third-party-licences.txt"
# The compiler's run time linked into both programs: GCC's (libstdc++,
# libgcc, with the GCC Runtime Library Exception) and mingw-w64's
# (its C run time start-up, winpthreads).
mkdir -p "$out/licences/gcc-runtime" "$out/licences/mingw-w64-runtime"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$out/licences/gcc-runtime/copyright"
cp /usr/share/doc/mingw-w64-common/copyright "$out/licences/mingw-w64-runtime/copyright"
for f in "$out"/licences/*/*; do crlf <"$f" >"$f.tmp" && mv "$f.tmp" "$f"; done

# The relinking kit: the window's own object files and archives as the
# build linked them, and the command that links them, Qt's libraries
# taken from the Qt given.
if [ -f "$gui" ]; then
  kit=$out/qt-relink
  mkdir -p "$kit/objects"
  command=$(cd "$build" && ninja -t commands app/panelconv-gui.exe | tail -n 1)
  words=()
  read -r -a words <<<"${command#*&& }"
  args=()
  for w in "${words[@]}"; do
    case $w in
      "$qt"/*) args+=("\"\$QT${w#"$qt"}\"") ;;
      *.obj | *.a | *.res | *.o)
        if [ -f "$build/$w" ] || [ -f "$w" ]; then
          file=$w
          [ -f "$build/$w" ] && file=$build/$w
          case $w in
            /*) copy=objects/$(basename "$w") ;;
            *) copy=objects/$(echo "$w" | tr '/' '_') ;;
          esac
          cp "$file" "$kit/$copy"
          args+=("\"\$here/$copy\"")
        else
          args+=("$w")
        fi
        ;;
      -o) args+=("-o") ;;
      -Wl,--out-implib,*) ;;  # no import library of a program is needed
      app/panelconv-gui.exe) args+=("panelconv-gui.exe") ;;
      *) args+=("$w") ;;
    esac
  done
  {
    echo '#!/bin/sh'
    echo '# Links panelconv-gui.exe again with the Qt in QT (a static Qt 6 for'
    echo "# x86_64-w64-mingw32, built as this one: qt6-base ${qt##*/qt6-base-}, see"
    echo '# README.txt), with mingw-w64 GCC 12 (posix threads):'
    echo '#   QT=/path/to/qt ./relink.sh'
    echo 'set -eu'
    echo ': "${QT:?set QT to the prefix of the Qt to link}"'
    echo 'here=$(cd "$(dirname "$0")" && pwd)'
    printf '%s \\\n' "${args[@]}" | sed '$ s/ \\$//'
  } | sed 's/^\/usr\/bin\/x86_64-w64-mingw32-g++-posix/x86_64-w64-mingw32-g++-posix/' >"$kit/relink.sh"
  chmod +x "$kit/relink.sh"
  cat >"$kit/README.txt" <<EOF
panelconv-gui.exe links Qt 6 statically. Qt is under the GNU Lesser General
Public License version 3 (licences/qt6-base): you may link the window with a
Qt of your own, changed as you like. This folder holds everything else the
link takes: the window's object files and the archives of panelconv's own
layers and of the picture libraries, exactly as they were linked.

With mingw-w64 (GCC 12, the posix threads flavour) and your Qt built static
for x86_64-w64-mingw32 (qt6-base $(basename "$qt" | sed 's/^qt6-base-//; s/-x86_64.*//'), configured as cmake/ThirdParty.cmake
of panelconv's source configures it), run

  QT=/path/to/your/qt ./relink.sh

which writes panelconv-gui.exe here.
EOF
  crlf <"$kit/README.txt" >"$kit/README.tmp" && mv "$kit/README.tmp" "$kit/README.txt"
fi

crlf <"$src/windows/README.txt" >"$out/README.txt"
(cd "$build" && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "The Windows programs: $build/$name.zip ($(du -k "$build/$name.zip" | cut -f1) KiB)"
for f in "$out"/*.exe; do
  echo "  $(basename "$f"): $(stat -c %s "$f") bytes"
done
