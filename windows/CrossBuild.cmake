# What the Windows build needs beyond the native one, before the core's
# folders are added.

# Stb's resampler, from Debian's libstb-dev, without the rest of the host's
# /usr/include, whose C library headers are not mingw-w64's.
find_file(PANELCONV_STB_RESIZE stb/stb_image_resize.h
          PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
file(COPY ${PANELCONV_STB_RESIZE} DESTINATION ${CMAKE_BINARY_DIR}/stb-include/stb)
set(STB_INCLUDE_DIR ${CMAKE_BINARY_DIR}/stb-include CACHE PATH
    "Where stb/stb_image_resize.h is found" FORCE)
