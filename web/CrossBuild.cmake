# What the WebAssembly build needs beyond the native one, before the core's
# folders are added.

# Our code throws and catches; Emscripten leaves catching out unless asked,
# and every library must unwind alike.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# Stb's resampler, from Debian's libstb-dev, without the rest of the host's
# /usr/include, whose C library headers are not Emscripten's.
find_file(PANELCONV_STB_RESIZE stb/stb_image_resize.h
          PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${PANELCONV_STB_RESIZE} DESTINATION ${CMAKE_BINARY_DIR}/stb-include/stb)
set(STB_INCLUDE_DIR ${CMAKE_BINARY_DIR}/stb-include CACHE PATH
    "Where stb/stb_image_resize.h is found" FORCE)

# The page's core is Emscripten's main module and each picture format's
# library a side module it loads when a picture first needs it: all of it
# position-independent.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fPIC)

# The picture formats' libraries, from Debian's sources, for codecs/, which
# calls them but leaves them to their side modules (web/CMakeLists.txt).
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ThirdParty.cmake)
set(PANELCONV_FORMAT_LIBS_LOADED_LATE ON)
