# find_package(panelconv CONFIG): the converter as the imported executable
# panelconv::panelconv, and panelconv_add_panel_data() to make pictures C
# data in a build (panelconvPanelData.cmake). The same files serve an
# installed panelconv and a build folder (panelconv_DIR=BUILD/lib/cmake/panelconv).
include("${CMAKE_CURRENT_LIST_DIR}/panelconvTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/panelconvPanelData.cmake")

# The Windows panelconv.exe on a build machine that is not Windows (the
# Windows build's package, tried under wine): wine runs it, through a script
# that takes its place, so that every command naming panelconv::panelconv
# works unchanged.
if(NOT CMAKE_HOST_WIN32 AND TARGET panelconv::panelconv)
  get_target_property(_panelconv_exe panelconv::panelconv LOCATION)
  if(_panelconv_exe MATCHES "\\.exe$")
    find_program(PANELCONV_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(_panelconv_run "${CMAKE_BINARY_DIR}/panelconv-wine/panelconv")
    file(CONFIGURE OUTPUT "${_panelconv_run}"
         CONTENT "#!/bin/sh\nexec \"${PANELCONV_WINE}\" \"${_panelconv_exe}\" \"$@\"\n")
    file(CHMOD "${_panelconv_run}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    get_target_property(_panelconv_configs panelconv::panelconv IMPORTED_CONFIGURATIONS)
    set_target_properties(panelconv::panelconv PROPERTIES IMPORTED_LOCATION "${_panelconv_run}")
    foreach(_panelconv_config IN LISTS _panelconv_configs)
      set_target_properties(panelconv::panelconv PROPERTIES
                            IMPORTED_LOCATION_${_panelconv_config} "${_panelconv_run}")
    endforeach()
  endif()
endif()
