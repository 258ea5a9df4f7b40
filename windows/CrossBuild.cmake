# What the Windows build needs beyond the native one, before the core's
# folders are added.

# Stb's resampler, from Debian's libstb-dev, without the rest of the host's
# /usr/include, whose C library headers are not mingw-w64's.
find_file(PANELCONV_STB_RESIZE stb/stb_image_resize.h
          PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
file(COPY ${PANELCONV_STB_RESIZE} DESTINATION ${CMAKE_BINARY_DIR}/stb-include/stb)
set(STB_INCLUDE_DIR ${CMAKE_BINARY_DIR}/stb-include CACHE PATH
    "Where stb/stb_image_resize.h is found" FORCE)

# Both programs carry the manifest (windows/panelconv.rc); the window is a
# windowed program, without a console of its own. Set once every folder has
# made its targets.
enable_language(RC)
function(panelconv_windows_programs)
  foreach(program panelconv panelconv-gui)
    if(TARGET ${program})
      target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/windows/panelconv.rc)
    endif()
  endforeach()
  if(TARGET panelconv-gui)
    set_target_properties(panelconv-gui PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL panelconv_windows_programs)

# The picture libraries from Debian's sources, built with the rest (the
# same file builds them for every cross build), and for the window Qt,
# built once into PANELCONV_QT_CACHE. Their licences go into the zip
# (windows/package.sh reads the list written here).
set(PANELCONV_THIRD_PARTY_QT ${PANELCONV_GUI})
include(${PROJECT_SOURCE_DIR}/cmake/ThirdParty.cmake)
add_library(PkgConfig::WEBP ALIAS panelconv_webp)  # as codecs/ links libwebp
# They are archives already: no other archive in mingw-w64's folders.
set(PANELCONV_STATIC_FORMAT_LIBS OFF CACHE BOOL "" FORCE)
string(REPLACE ";" "\n" licences "${PANELCONV_THIRD_PARTY_LICENSES}")
file(WRITE ${CMAKE_BINARY_DIR}/third-party-licences.txt "${licences}\n")

# A static Qt's targets, its platform plugin's among them, are found once
# for every folder: the window's program is linked in another folder than
# the one that uses Qt first.
if(PANELCONV_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
endif()
