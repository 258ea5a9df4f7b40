# Builds the libraries a cross build links (zlib, libpng, libjpeg-turbo,
# libwebp, giflib, LittleCMS and, for the window, qt6-base) from Debian's
# source packages, static, for whatever target a CMake toolchain file names:
#
#   cmake -DTHIRD_PARTY_TOOLCHAIN=FILE -DTHIRD_PARTY_CACHE=DIR
#         -DTHIRD_PARTY_TAG=NAME [-DTHIRD_PARTY_PACKAGES="zlib;libpng;..."]
#         [-DTHIRD_PARTY_JOBS=N] [-DTHIRD_PARTY_ARGS="-Dx=y;..."]
#         -P cmake/ThirdParty.cmake
#
# Each package is fetched with `apt-get source` (a deb-src entry must be
# there) at the version Debian ships, as dpkg-query reads it off the host's
# -dev package of the same source, and installed into a prefix of its own,
# DIR/NAME/SOURCE-VERSION, kept between runs: a version already built there
# is not built again, and a new version goes to a new prefix. NAME tells
# targets apart (x86_64-w64-mingw32, wasm32-emscripten). The licence texts
# land in each prefix's share/licenses/SOURCE.
#
# DIR/NAME/prefixes.cmake lists the prefixes as THIRD_PARTY_PREFIXES for a
# build to take as CMAKE_PREFIX_PATH, or as CMAKE_FIND_ROOT_PATH where its
# toolchain searches only there (cmake/mingw-w64-x86_64.cmake takes them as
# PANELCONV_CROSS_PREFIXES); their lib/pkgconfig folders hold the .pc files.
cmake_minimum_required(VERSION 3.22)

foreach(required THIRD_PARTY_TOOLCHAIN THIRD_PARTY_CACHE THIRD_PARTY_TAG)
  if(NOT ${required})
    message(FATAL_ERROR "ThirdParty.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT THIRD_PARTY_PACKAGES)
  set(THIRD_PARTY_PACKAGES zlib libpng libjpeg-turbo libwebp giflib lcms2)
endif()
if(NOT THIRD_PARTY_JOBS)
  set(THIRD_PARTY_JOBS 6)
endif()
get_filename_component(THIRD_PARTY_TOOLCHAIN "${THIRD_PARTY_TOOLCHAIN}" ABSOLUTE)
set(root "${THIRD_PARTY_CACHE}/${THIRD_PARTY_TAG}")
set(prefixes "")

# The host's -dev package whose source package, at its version, is built.
# Qt's cross build runs the host's moc, rcc and uic, which must be the very
# same version; for the others it pins what Debian ships.
set(dev_zlib zlib1g-dev)
set(dev_libpng libpng-dev)
set(dev_libjpeg-turbo libjpeg62-turbo-dev)
set(dev_libwebp libwebp-dev)
set(dev_giflib libgif-dev)
set(dev_lcms2 liblcms2-dev)
set(dev_qt6-base qt6-base-dev)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "Failed (${result}): ${shown}")
  endif()
endfunction()

# giflib and LittleCMS 2.14 come with makefiles only, and zlib's CMake file
# always builds its DLL too, from a resource file Debian's source leaves out:
# their libraries are a few C files, built here by CMake so that every
# toolchain file serves.
set(zlib_lists [=[
cmake_minimum_required(VERSION 3.22)
project(zlib C)
add_library(z STATIC adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c
            gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
install(TARGETS z ARCHIVE DESTINATION lib)
install(FILES zlib.h zconf.h DESTINATION include)
]=])
set(giflib_lists [=[
cmake_minimum_required(VERSION 3.22)
project(giflib C)
add_library(gif STATIC dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c
            gif_hash.c openbsd-reallocarray.c quantize.c)
install(TARGETS gif ARCHIVE DESTINATION lib)
install(FILES gif_lib.h DESTINATION include)
]=])
set(lcms2_lists [=[
cmake_minimum_required(VERSION 3.22)
project(lcms2 C)
file(GLOB sources src/*.c)
add_library(lcms2 STATIC ${sources})
target_include_directories(lcms2 PRIVATE include)
install(TARGETS lcms2 ARCHIVE DESTINATION lib)
install(FILES include/lcms2.h include/lcms2_plugin.h DESTINATION include)
file(STRINGS configure.ac version REGEX "^AC_INIT\\(lcms2, *[0-9.]+\\)")
string(REGEX REPLACE "^AC_INIT\\(lcms2, *([0-9.]+)\\).*" "\\1" version "${version}")
file(WRITE ${CMAKE_BINARY_DIR}/lcms2.pc
  "prefix=${CMAKE_INSTALL_PREFIX}\nlibdir=\${prefix}/lib\nincludedir=\${prefix}/include\n\n"
  "Name: lcms2\nDescription: LCMS Color Management Library\nVersion: ${version}\n"
  "Libs: -L\${libdir} -llcms2\nCflags: -I\${includedir}\n")
install(FILES ${CMAKE_BINARY_DIR}/lcms2.pc DESTINATION lib/pkgconfig)
]=])

foreach(package IN LISTS THIRD_PARTY_PACKAGES)
  if(NOT DEFINED dev_${package})
    message(FATAL_ERROR "ThirdParty.cmake does not know the package ${package}")
  endif()
  execute_process(COMMAND dpkg-query -W [=[-f=${source:Package} ${source:Version}]=]
                          ${dev_${package}}
                  OUTPUT_VARIABLE source RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT source MATCHES "^([^ ]+) ([^ ]+)$")
    message(FATAL_ERROR "${dev_${package}} is not installed: its version is the one built")
  endif()
  set(source_package "${CMAKE_MATCH_1}")  # libpng1.6 for libpng
  set(version "${CMAKE_MATCH_2}")
  # The host's version first. A mirror may not serve the source of a
  # security update yet: then the newest other version it lists that it
  # serves, with a warning, built and kept under its own version.
  execute_process(COMMAND apt-cache showsrc --only-source "${source_package}"
                  OUTPUT_VARIABLE listed)
  string(REGEX MATCHALL "\nVersion: [^\n]+" listed "\n${listed}")
  list(TRANSFORM listed REPLACE "\nVersion: " "")
  list(REMOVE_ITEM listed "${version}")
  list(SORT listed COMPARE NATURAL ORDER DESCENDING)
  set(chosen "")
  foreach(candidate IN ITEMS "${version}" LISTS listed)
    # No colon of an epoch in a path: make and windres take it for a drive.
    string(REPLACE ":" "_" in_path "${candidate}")
    if(EXISTS "${root}/${package}-${in_path}/.complete")
      set(chosen "${candidate}")
      break()
    endif()
  endforeach()
  set(built_already TRUE)
  if(NOT chosen)
    set(built_already FALSE)
    string(REPLACE ":" "_" in_path "${version}")
    set(work "${root}/work/${package}-${in_path}")
    # A build that was cut short (Qt's takes long) goes on where it stopped.
    if(EXISTS "${work}/.fetched")
      file(READ "${work}/.fetched" chosen)
    else()
      file(REMOVE_RECURSE "${work}")
      file(MAKE_DIRECTORY "${work}")
    endif()
    foreach(candidate IN ITEMS "${version}" LISTS listed)
      if(chosen)
        break()
      endif()
      execute_process(COMMAND apt-get source -q "${source_package}=${candidate}"
                      WORKING_DIRECTORY "${work}" RESULT_VARIABLE result
                      OUTPUT_QUIET ERROR_QUIET)
      if(result EQUAL 0)
        set(chosen "${candidate}")
        file(WRITE "${work}/.fetched" "${chosen}")
        break()
      endif()
      file(GLOB partial "${work}/*")
      if(partial)
        file(REMOVE_RECURSE ${partial})
      endif()
    endforeach()
    if(NOT chosen)
      message(FATAL_ERROR "apt-get source ${source_package}=${version} failed, and no other "
                          "version listed (${listed}) could be fetched: is there a deb-src entry?")
    endif()
    if(NOT chosen STREQUAL version)
      message(WARNING "${source_package} ${version} (as installed) could not be fetched; "
                      "building ${chosen}, the newest version the mirror serves")
    endif()
  endif()
  string(REPLACE ":" "_" version_in_path "${chosen}")
  set(version "${chosen}")
  set(prefix "${root}/${package}-${version_in_path}")
  set(prefix_${package} "${prefix}")
  list(APPEND prefixes "${prefix}")
  if(built_already)
    message(STATUS "${package} ${version}: built already in ${prefix}")
    continue()
  endif()
  message(STATUS "${package} ${version}: building into ${prefix}")
  file(GLOB src LIST_DIRECTORIES true "${work}/*")
  list(FILTER src EXCLUDE REGEX "(\\.tar\\..*|\\.dsc|/found\\.cmake|/\\.fetched|/build)$")
  if(NOT src)
    message(FATAL_ERROR "apt-get source ${source_package}=${version} left no source folder in ${work}")
  endif()
  list(GET src 0 src)

  # The libraries built so far, for the ones built on them (libpng on zlib).
  file(WRITE "${work}/found.cmake"
       "set(CMAKE_PREFIX_PATH \"${prefixes}\" CACHE STRING \"\")\n"
       "set(PANELCONV_CROSS_PREFIXES \"${prefixes}\" CACHE STRING \"\")\n")
  set(args -C "${work}/found.cmake" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
           -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  if(package STREQUAL "zlib")
    file(WRITE "${src}/CMakeLists.txt" "${zlib_lists}")
  elseif(package STREQUAL "libpng")
    list(APPEND args -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
                     -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
                     -DSKIP_INSTALL_EXECUTABLES=ON "-DZLIB_ROOT=${prefix_zlib}")
  elseif(package STREQUAL "libjpeg-turbo")
    # Its SIMD code needs nasm, and exists for x86 only.
    list(APPEND args -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
                     -DWITH_SIMD=OFF)
  elseif(package STREQUAL "libwebp")
    foreach(tool ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS)
      list(APPEND args -DWEBP_BUILD_${tool}=OFF)
    endforeach()
  elseif(package STREQUAL "giflib")
    file(WRITE "${src}/CMakeLists.txt" "${giflib_lists}")
  elseif(package STREQUAL "lcms2")
    file(WRITE "${src}/CMakeLists.txt" "${lcms2_lists}")
  elseif(package STREQUAL "qt6-base")
    # What the window uses: Core, Gui, Widgets and the platform plugin.
    # Tablet support is off: the window takes no pen input, and mingw-w64's
    # headers lack part of the pointer API it needs. Direct2D stays on, and
    # OpenGL, which the Windows platform plugin of 6.4 does not build
    # without (opengl32.dll comes with Windows). No network, SQL, D-Bus,
    # printing, XML or test library, and Qt's own copies of the libraries it
    # needs rather than any system's.
    list(APPEND args -DQT_HOST_PATH=/usr -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF)
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
                    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND args -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/${multiarch}/cmake)
    foreach(feature tabletevent vulkan network sql dbus printsupport testlib
                    concurrent xml jpeg zstd icu system_zlib system_png system_pcre2
                    system_harfbuzz system_freetype system_doubleconversion)
      list(APPEND args -DFEATURE_${feature}=OFF)
    endforeach()
    if(THIRD_PARTY_TAG MATCHES "mingw")
      list(APPEND args -DQT_QMAKE_TARGET_MKSPEC=win32-g++)
    endif()
  endif()

  run(${CMAKE_COMMAND} -S "${src}" -B "${work}/build" -G Ninja
      "-DCMAKE_TOOLCHAIN_FILE=${THIRD_PARTY_TOOLCHAIN}" "-DCMAKE_INSTALL_PREFIX=${prefix}"
      ${args} ${THIRD_PARTY_ARGS})
  run(${CMAKE_COMMAND} --build "${work}/build" -j${THIRD_PARTY_JOBS})
  run(${CMAKE_COMMAND} --install "${work}/build")

  # Static only: a build that finds a shared library's import file or the
  # library itself would link it instead of the archive.
  file(GLOB shared "${prefix}/lib/*.dll.a" "${prefix}/bin/*.dll" "${prefix}/lib/*.so*")
  if(shared)
    file(REMOVE ${shared})
  endif()
  # The licences: Debian's copyright file names every file's terms; the
  # upstream texts beside it.
  set(licenses "${prefix}/share/licenses/${package}")
  file(MAKE_DIRECTORY "${licenses}")
  file(COPY_FILE "${src}/debian/copyright" "${licenses}/copyright")
  file(GLOB upstream "${src}/LICENSE*" "${src}/COPYING*" "${src}/README.ijg"
                     "${src}/LICENSES/LGPL-3.0-only.txt" "${src}/LICENSES/GPL-3.0-only.txt"
                     "${src}/LICENSES/GPL-2.0-only.txt")
  foreach(file IN LISTS upstream)
    if(NOT IS_DIRECTORY "${file}")
      file(COPY "${file}" DESTINATION "${licenses}")
    endif()
  endforeach()
  file(WRITE "${prefix}/.complete" "${package} ${version}\n")
  file(REMOVE_RECURSE "${work}")
endforeach()

file(WRITE "${root}/prefixes.cmake" "set(THIRD_PARTY_PREFIXES \"${prefixes}\")\n")
message(STATUS "Prefixes: ${prefixes} (listed in ${root}/prefixes.cmake)")
