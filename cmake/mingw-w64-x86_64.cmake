# Cross-builds for 64-bit Windows with Debian's mingw-w64 (GCC 12):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# The posix flavour of the compilers: the win32 one of GCC 12 has no
# std::thread or std::mutex, which the batch conversion uses. Everything is
# linked statically, winpthreads and the GCC runtime too, so that an .exe runs
# on its own without DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PANELCONV_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PANELCONV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PANELCONV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PANELCONV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${PANELCONV_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PANELCONV_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries and packages come from the mingw sysroot and from the prefixes
# the Windows build installs its own libraries to (PANELCONV_CROSS_PREFIXES,
# a list); programs run during the build are the build machine's.
set(PANELCONV_CROSS_PREFIXES "${PANELCONV_CROSS_PREFIXES}" CACHE STRING
    "Install prefixes of libraries cross-built for this target")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PANELCONV_CROSS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH ${PANELCONV_CROSS_PREFIXES} /usr/${PANELCONV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (libwebp, LittleCMS) reads the same prefixes' .pc files and no
# host one.
set(pkgconfig_path "")
foreach(prefix IN LISTS PANELCONV_CROSS_PREFIXES)
  list(APPEND pkgconfig_path "${prefix}/lib/pkgconfig")
endforeach()
string(JOIN ":" pkgconfig_path ${pkgconfig_path})
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_path}")

# Test programs run under wine, where it is installed.
find_program(PANELCONV_WINE NAMES wine wine64)
if(PANELCONV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PANELCONV_WINE})
endif()
