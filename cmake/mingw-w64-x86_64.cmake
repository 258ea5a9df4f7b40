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

# Libraries and packages come from the mingw sysroot (and the prefixes a
# build adds to CMAKE_FIND_ROOT_PATH: cmake/ThirdParty.cmake's Qt); programs
# run during the build are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${PANELCONV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine, where it is installed.
find_program(PANELCONV_WINE NAMES wine wine64)
if(PANELCONV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PANELCONV_WINE})
endif()
