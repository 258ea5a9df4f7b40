# The picture-format libraries for a cross build (the web page's
# WebAssembly, Windows with MinGW), compiled with the build's own toolchain
# from Debian's source packages: the same code, with Debian's patches, as
# the native command line links from the -dev packages. Each source is the
# version of its installed -dev package, read with dpkg-query when the build
# is configured (a security update changes it), and fetched once with
# apt-get source into PANELCONV_DEBIAN_SOURCES; needs a deb-src entry
# (./build.sh adds one) and dpkg-dev.
#
# Include it before the folders that link these targets; it defines static
# libraries under the names the native find modules give:
#   ZLIB::ZLIB  PNG::PNG  JPEG::JPEG  GIF::GIF  WebP::webp (with demux)
#   LCMS2::LCMS2
# and PANELCONV_THIRD_PARTY_LICENSES, one licence file a library, as
# "name (Debian's source version)=path" items, for shipping beside whatever
# contains them.
# Only what decoding and our writers use is built: no tools, no tests, no
# SIMD assembly (which would need NASM and differs per toolchain). Set
# CMAKE_POSITION_INDEPENDENT_CODE before including it for code that goes into
# shared libraries or side modules.
include_guard(GLOBAL)

set(PANELCONV_DEBIAN_SOURCES "${CMAKE_BINARY_DIR}/debian-sources" CACHE PATH
    "Where Debian's source packages of the cross builds' libraries are unpacked, once")

# panelconv_debian_source(<dev package> <out dir variable>): unpacks the source
# package of the installed <dev package>, at its version, and sets <out dir
# variable> to the unpacked tree and <out dir variable>_BUILT to the source
# package and version built ("libpng1.6 1.6.39-2+deb12u5").
function(panelconv_debian_source dev out)
  execute_process(
    COMMAND dpkg-query -W "-f=\${source:Package}\n\${source:Version}\n" ${dev}
    OUTPUT_VARIABLE query RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "${dev} is not installed: the cross build compiles its "
                        "source, at its version (./build.sh installs it)")
  endif()
  string(STRIP "${query}" query)
  string(REPLACE "\n" ";" query "${query}")
  list(GET query 0 package)
  list(GET query 1 version)
  # A security update may have left the installed version behind what the
  # archive serves, or the archive may not serve a security update's
  # source: then the newest source of the same upstream version is taken,
  # and said so.
  string(REGEX REPLACE "^[0-9]+:" "" plain "${version}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${plain}")
  set(dir "${PANELCONV_DEBIAN_SOURCES}/${package}_${plain}")
  if(EXISTS "${dir}/.unpacked")
    file(STRINGS "${dir}/.unpacked" unpacked)
    list(GET unpacked 0 tree)
    set(built "${version}")
    list(LENGTH unpacked lines)
    if(lines GREATER 1)
      list(GET unpacked 1 built)
    endif()
    set(${out} "${tree}" PARENT_SCOPE)
    set(${out}_BUILT "${package} ${built}" PARENT_SCOPE)
    return()
  endif()
  find_program(PANELCONV_APT_GET apt-get REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  execute_process(COMMAND ${PANELCONV_APT_GET} source --only-source -q --print-uris ${package}
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE no_sources)
  if(no_sources)
    message(FATAL_ERROR "apt-get cannot find the source package ${package}: add a deb-src "
                        "entry for Debian's archive and run apt-get update (./build.sh does)")
  endif()
  execute_process(COMMAND apt-cache showsrc --only-source ${package}
                  OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REGEX MATCHALL "\nVersion: [^\n]+" offered "\n${listing}")
  list(TRANSFORM offered REPLACE "\nVersion: " "")
  list(REMOVE_DUPLICATES offered)
  set(candidates "${version}")
  foreach(v IN LISTS offered)
    string(REGEX REPLACE "^[0-9]+:" "" p "${v}")
    string(REGEX REPLACE "-[^-]*$" "" u "${p}")
    if(u STREQUAL upstream AND NOT v STREQUAL version)
      list(APPEND candidates "${v}")
    endif()
  endforeach()
  list(LENGTH candidates count)
  if(count GREATER 2)
    list(SUBLIST candidates 1 -1 others)
    list(SORT others COMPARE NATURAL ORDER DESCENDING)
    list(SUBLIST candidates 0 1 candidates)
    list(APPEND candidates ${others})
  endif()
  set(work "${dir}.partial")
  foreach(v IN LISTS candidates)
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    message(STATUS "Fetching Debian's source of ${package} ${v}")
    execute_process(COMMAND ${PANELCONV_APT_GET} source -q --only-source "${package}=${v}"
                    WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed
                    OUTPUT_VARIABLE log ERROR_VARIABLE log)
    file(GLOB trees LIST_DIRECTORIES true "${work}/*")
    list(FILTER trees EXCLUDE REGEX "\\.(dsc|gz|xz|bz2|asc)$")
    list(LENGTH trees found)
    if(NOT failed AND found EQUAL 1)
      if(NOT v STREQUAL version)
        message(WARNING "Debian's archive has no source of ${package} ${version}, the "
                        "version of the installed ${dev}: building ${v} instead")
      endif()
      file(RENAME "${work}" "${dir}")
      string(REPLACE "${work}" "${dir}" tree "${trees}")
      file(WRITE "${dir}/.unpacked" "${tree}\n${v}\n")
      set(${out} "${tree}" PARENT_SCOPE)
      set(${out}_BUILT "${package} ${v}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "Cannot fetch Debian's source of ${package} ${version} (the version "
                      "of the installed ${dev}), nor another of upstream version "
                      "${upstream}:\n${log}")
endfunction()

# A library of third-party C: its own warnings are not ours to fix, and the
# ci preset's warnings-as-errors is for our code.
function(panelconv_third_party_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES COMPILE_WARNING_AS_ERROR OFF C_STANDARD 99
                                           C_EXTENSIONS ON)
  target_compile_options(${name} PRIVATE -w)
endfunction()

set(PANELCONV_THIRD_PARTY_LICENSES "")
set(_tp_gen "${CMAKE_BINARY_DIR}/third-party")

# ---- zlib: PNG's data and its iCCP chunk.
panelconv_debian_source(zlib1g-dev _tp_zlib)
panelconv_third_party_library(panelconv_zlib
  ${_tp_zlib}/adler32.c ${_tp_zlib}/compress.c ${_tp_zlib}/crc32.c ${_tp_zlib}/deflate.c
  ${_tp_zlib}/infback.c ${_tp_zlib}/inffast.c ${_tp_zlib}/inflate.c ${_tp_zlib}/inftrees.c
  ${_tp_zlib}/trees.c ${_tp_zlib}/uncompr.c ${_tp_zlib}/zutil.c)
target_include_directories(panelconv_zlib SYSTEM PUBLIC ${_tp_zlib})
add_library(ZLIB::ZLIB ALIAS panelconv_zlib)
list(APPEND PANELCONV_THIRD_PARTY_LICENSES "zlib (Debian's ${_tp_zlib_BUILT})=${_tp_zlib}/LICENSE")

# ---- libpng, with the configuration it ships prebuilt for ordinary builds.
panelconv_debian_source(libpng-dev _tp_png)
configure_file(${_tp_png}/scripts/pnglibconf.h.prebuilt ${_tp_gen}/png/pnglibconf.h COPYONLY)
set(_tp_png_sources png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil
                    pngset pngtrans pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM _tp_png_sources PREPEND ${_tp_png}/)
list(TRANSFORM _tp_png_sources APPEND .c)
panelconv_third_party_library(panelconv_png ${_tp_png_sources})
target_include_directories(panelconv_png SYSTEM PUBLIC ${_tp_png} ${_tp_gen}/png)
# The portable code only: no target's vector code (it lives in files not
# built here).
target_compile_definitions(panelconv_png PRIVATE PNG_ARM_NEON_OPT=0 PNG_INTEL_SSE_OPT=0
                           PNG_MIPS_MSA_OPT=0 PNG_POWERPC_VSX_OPT=0)
target_link_libraries(panelconv_png PUBLIC panelconv_zlib)
add_library(PNG::PNG ALIAS panelconv_png)
list(APPEND PANELCONV_THIRD_PARTY_LICENSES "libpng (Debian's ${_tp_png_BUILT})=${_tp_png}/LICENSE")

# ---- libjpeg-turbo, the libjpeg 6.2 interface as Debian builds it, in C
# only: the SIMD code gives the same pixels.
panelconv_debian_source(libjpeg-dev _tp_jpeg)
# Its two configuration headers, from its own templates, as its CMake build
# writes them for a build without SIMD.
function(panelconv_jpeg_configuration source into)
  file(STRINGS ${source}/CMakeLists.txt line REGEX "^set\\(VERSION [0-9.]+\\)")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" VERSION "${line}")
  string(REPLACE "." ";" parts "${VERSION}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 revision)
  math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "${major} * 1000000 + ${minor} * 1000 + ${revision}")
  set(JPEG_LIB_VERSION 62)
  set(BITS_IN_JSAMPLE 8)
  set(C_ARITH_CODING_SUPPORTED 1)
  set(D_ARITH_CODING_SUPPORTED 1)
  set(MEM_SRCDST_SUPPORTED 1)
  set(WITH_SIMD 0)
  set(RIGHT_SHIFT_IS_UNSIGNED 0)
  set(BUILD "debian")
  set(INLINE "__inline__ __attribute__((always_inline))")
  set(THREAD_LOCAL "__thread")
  set(CMAKE_PROJECT_NAME libjpeg-turbo)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(SIZE_T 8)
  else()
    set(SIZE_T 4)
  endif()
  # __builtin_ctzl stands for a size_t only where long is as wide (not
  # 64-bit Windows).
  if(NOT (WIN32 AND SIZE_T EQUAL 8))
    set(HAVE_BUILTIN_CTZL 1)
  endif()
  configure_file(${source}/jconfig.h.in ${into}/jconfig.h)
  configure_file(${source}/jconfigint.h.in ${into}/jconfigint.h)
  file(STRINGS ${source}/CMakeLists.txt line REGEX "^set\\(COPYRIGHT_YEAR ")
  string(REGEX MATCH "\"[^\"]*\"" COPYRIGHT_YEAR "${line}")
  string(REPLACE "\"" "" COPYRIGHT_YEAR "${COPYRIGHT_YEAR}")
  configure_file(${source}/jversion.h.in ${into}/jversion.h)
endfunction()
panelconv_jpeg_configuration(${_tp_jpeg} ${_tp_gen}/jpeg)
set(_tp_jpeg_sources jcapimin jcapistd jccoefct jccolor jcdctmgr jchuff jcicc jcinit jcmainct
  jcmarker jcmaster jcomapi jcparam jcphuff jcprepct jcsample jctrans jdapimin jdapistd
  jdatadst jdatasrc jdcoefct jdcolor jddctmgr jdhuff jdicc jdinput jdmainct jdmarker
  jdmaster jdmerge jdphuff jdpostct jdsample jdtrans jerror jfdctflt jfdctfst jfdctint
  jidctflt jidctfst jidctint jidctred jquant1 jquant2 jutils jmemmgr jmemnobs jaricom
  jcarith jdarith jsimd_none)
list(TRANSFORM _tp_jpeg_sources PREPEND ${_tp_jpeg}/)
list(TRANSFORM _tp_jpeg_sources APPEND .c)
panelconv_third_party_library(panelconv_jpeg ${_tp_jpeg_sources})
target_include_directories(panelconv_jpeg SYSTEM PUBLIC ${_tp_gen}/jpeg ${_tp_jpeg})
add_library(JPEG::JPEG ALIAS panelconv_jpeg)
list(APPEND PANELCONV_THIRD_PARTY_LICENSES "libjpeg-turbo (Debian's ${_tp_jpeg_BUILT})=${_tp_jpeg}/LICENSE.md")

# ---- giflib: the decoder and what it allocates with.
panelconv_debian_source(libgif-dev _tp_gif)
panelconv_third_party_library(panelconv_gif
  ${_tp_gif}/dgif_lib.c ${_tp_gif}/egif_lib.c ${_tp_gif}/gifalloc.c ${_tp_gif}/gif_err.c
  ${_tp_gif}/gif_hash.c ${_tp_gif}/openbsd-reallocarray.c)
target_include_directories(panelconv_gif SYSTEM PUBLIC ${_tp_gif})
add_library(GIF::GIF ALIAS panelconv_gif)
list(APPEND PANELCONV_THIRD_PARTY_LICENSES "giflib (Debian's ${_tp_gif_BUILT})=${_tp_gif}/COPYING")

# ---- libwebp: the decoder and the demuxer with its animation decoder; each
# vector variant compiles to nothing where the target lacks it.
panelconv_debian_source(libwebp-dev _tp_webp)
file(GLOB _tp_webp_sources
  ${_tp_webp}/src/dec/*.c ${_tp_webp}/src/demux/*.c
  ${_tp_webp}/src/dsp/alpha_processing*.c ${_tp_webp}/src/dsp/cpu.c ${_tp_webp}/src/dsp/dec*.c
  ${_tp_webp}/src/dsp/filters*.c ${_tp_webp}/src/dsp/lossless.c
  ${_tp_webp}/src/dsp/lossless_[mns]*.c ${_tp_webp}/src/dsp/rescaler*.c
  ${_tp_webp}/src/dsp/upsampling*.c ${_tp_webp}/src/dsp/yuv*.c)
foreach(_tp_util bit_reader color_cache filters huffman quant_levels_dec random rescaler
                 thread utils)
  list(APPEND _tp_webp_sources ${_tp_webp}/src/utils/${_tp_util}_utils.c)
endforeach()
list(TRANSFORM _tp_webp_sources REPLACE "utils_utils" "utils")
panelconv_third_party_library(panelconv_webp ${_tp_webp_sources})
target_include_directories(panelconv_webp SYSTEM PUBLIC ${_tp_webp}/src PRIVATE ${_tp_webp})
add_library(WebP::webp ALIAS panelconv_webp)
list(APPEND PANELCONV_THIRD_PARTY_LICENSES "libwebp (Debian's ${_tp_webp_BUILT})=${_tp_webp}/COPYING")

# ---- LittleCMS.
panelconv_debian_source(liblcms2-dev _tp_lcms)
file(GLOB _tp_lcms_sources ${_tp_lcms}/src/*.c)
panelconv_third_party_library(panelconv_lcms2 ${_tp_lcms_sources})
target_include_directories(panelconv_lcms2 SYSTEM PUBLIC ${_tp_lcms}/include)
add_library(LCMS2::LCMS2 ALIAS panelconv_lcms2)
list(APPEND PANELCONV_THIRD_PARTY_LICENSES "LittleCMS (Debian's ${_tp_lcms_BUILT})=${_tp_lcms}/COPYING")

# ---- Qt (qt6-base), for the window of a cross build that asks for it with
# PANELCONV_THIRD_PARTY_QT (the Windows build): static, with what the window
# uses (Core, Gui, Widgets, the platform plugin), built when the build is
# configured, as find_package(Qt6) needs it then. It takes long (about 38
# CPU-minutes), so it is installed outside the build folder, into
# PANELCONV_QT_CACHE keyed on its version, and built once for every build
# folder. Its version is the host's qt6-base-dev's: the cross build runs the
# host's moc, rcc and uic, which must be the same.
if(PANELCONV_THIRD_PARTY_QT)
  set(PANELCONV_QT_CACHE "$ENV{HOME}/.cache/panelconv" CACHE PATH
      "Where the cross builds' Qt is installed, one folder a version and target")
  set(PANELCONV_QT_JOBS 6 CACHE STRING "Jobs for building Qt")
  panelconv_debian_source(qt6-base-dev _tp_qt)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" qt6-base-dev
                  OUTPUT_VARIABLE _tp_qt_version)
  string(REPLACE ":" "_" _tp_qt_version "${_tp_qt_version}")
  set(PANELCONV_QT_PREFIX
      "${PANELCONV_QT_CACHE}/qt6-base-${_tp_qt_version}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  if(NOT EXISTS "${PANELCONV_QT_PREFIX}/.complete")
    message(STATUS "Building Qt ${_tp_qt_version} into ${PANELCONV_QT_PREFIX} (once)")
    # Tablet support is off: the window takes no pen input, and mingw-w64's
    # headers lack part of the pointer API it needs. Direct2D stays on, and
    # OpenGL, which the Windows platform plugin of 6.4 does not build
    # without (opengl32.dll comes with Windows). No network, SQL, D-Bus,
    # printing, XML or test library, and Qt's own copies of the libraries it
    # needs rather than any system's.
    set(_tp_qt_args -DQT_HOST_PATH=/usr -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
                    -DQT_BUILD_BENCHMARKS=OFF -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release)
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
                    OUTPUT_VARIABLE _tp_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND _tp_qt_args -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/${_tp_multiarch}/cmake)
    foreach(feature tabletevent vulkan network sql dbus printsupport testlib concurrent xml
                    jpeg zstd icu system_zlib system_png system_pcre2 system_harfbuzz
                    system_freetype system_doubleconversion)
      list(APPEND _tp_qt_args -DFEATURE_${feature}=OFF)
    endforeach()
    if(MINGW)
      list(APPEND _tp_qt_args -DQT_QMAKE_TARGET_MKSPEC=win32-g++)
    endif()
    # A build cut short (a full disk) goes on where it stopped.
    set(_tp_qt_build "${PANELCONV_QT_CACHE}/build-qt6-base-${_tp_qt_version}")
    foreach(step configure build install)
      if(step STREQUAL configure)
        set(command ${CMAKE_COMMAND} -S ${_tp_qt} -B ${_tp_qt_build} -G Ninja
                    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
                    -DCMAKE_INSTALL_PREFIX=${PANELCONV_QT_PREFIX} ${_tp_qt_args})
      elseif(step STREQUAL build)
        set(command ${CMAKE_COMMAND} --build ${_tp_qt_build} -j${PANELCONV_QT_JOBS})
      else()
        set(command ${CMAKE_COMMAND} --install ${_tp_qt_build})
      endif()
      execute_process(COMMAND ${command} RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "Building Qt failed at its ${step} step (${_tp_qt_build})")
      endif()
    endforeach()
    file(WRITE "${PANELCONV_QT_PREFIX}/.complete" "${_tp_qt_version}\n")
    file(REMOVE_RECURSE "${_tp_qt_build}")
  endif()
  if(NOT EXISTS "${PANELCONV_QT_PREFIX}/licenses/copyright")
    file(MAKE_DIRECTORY "${PANELCONV_QT_PREFIX}/licenses")
    file(GLOB _tp_qt_licences "${_tp_qt}/LICENSES/*")
    file(COPY ${_tp_qt_licences} "${_tp_qt}/debian/copyright"
         DESTINATION "${PANELCONV_QT_PREFIX}/licenses")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${PANELCONV_QT_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${PANELCONV_QT_PREFIX}")
  list(APPEND PANELCONV_THIRD_PARTY_LICENSES "Qt (Debian's ${_tp_qt_BUILT})=${PANELCONV_QT_PREFIX}/licenses/LGPL-3.0-only.txt")
endif()
