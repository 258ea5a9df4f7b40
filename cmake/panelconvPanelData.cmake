# Pictures made panel data in a build, with the panelconv::panelconv
# executable that panelconvConfig.cmake imports:
#
#   panelconv_add_panel_data(<target> SOURCES <picture>... [OPTIONS <arg>...])
#   panelconv_add_panel_library(<target> SOURCES <picture>... [OPTIONS <arg>...])
#   panelconv_panel_name(<variable> <picture>)
#   panelconv_name_problem(<variable> <name>)

include_guard(GLOBAL)

# The functions keep the policies they are defined under, whatever the
# calling project's minimum version is (quoted arguments not dereferenced,
# IN_LIST). They use no variables of the folder that included this file,
# since they may be called from another.
# Nothing here is newer than CMake 3.17 (foreach IN ZIP_LISTS); 3.22 is the
# oldest tested (Ubuntu 22.04's).
cmake_policy(PUSH)
cmake_policy(VERSION 3.22...3.25)

# Sets <variable> to why <name> cannot name a C source's array (the reason
# panelconv --name gives), or to "" when it can.
function(panelconv_name_problem variable name)
  # Keywords of C (to C23) and C++ (to C++20), and C++'s alternative tokens,
  # as panelconv refuses them (panel/PanelFormats.cpp). Those of C that start
  # with '_' need no entry: made names never start with '_'.
  set(keywords
      alignas alignof and and_eq asm auto bitand bitor bool break case catch char
      char8_t char16_t char32_t class co_await co_return co_yield compl concept
      const const_cast consteval constexpr constinit continue decltype default
      delete do double dynamic_cast else enum explicit export extern false float
      for friend goto if inline int long mutable namespace new noexcept not not_eq
      nullptr operator or or_eq private protected public register
      reinterpret_cast requires restrict return short signed sizeof static
      static_assert static_cast struct switch template this thread_local throw
      true try typedef typeid typename typeof typeof_unqual union unsigned using
      virtual void volatile wchar_t while xor xor_eq)
  # Macros of <stdint.h> outside its INT.../UINT... patterns.
  set(stdint_macros
      PTRDIFF_MAX PTRDIFF_MIN PTRDIFF_WIDTH SIG_ATOMIC_MAX SIG_ATOMIC_MIN
      SIG_ATOMIC_WIDTH SIZE_MAX SIZE_WIDTH WCHAR_MAX WCHAR_MIN WCHAR_WIDTH
      WINT_MAX WINT_MIN WINT_WIDTH)
  # Names whose NAME_WIDTH (which every C source defines) is a macro of
  # <stdint.h>, or whose NAME_ATTRIBUTE is the shared attribute macro; and
  # the macros every C source defines.
  set(macro_stems
      INT8 INT16 INT32 INT64 UINT8 UINT16 UINT32 UINT64
      INT_LEAST8 INT_LEAST16 INT_LEAST32 INT_LEAST64 UINT_LEAST8 UINT_LEAST16 UINT_LEAST32
      UINT_LEAST64 INT_FAST8 INT_FAST16 INT_FAST32 INT_FAST64 UINT_FAST8 UINT_FAST16
      UINT_FAST32 UINT_FAST64 INTPTR UINTPTR INTMAX UINTMAX PTRDIFF SIG_ATOMIC SIZE WCHAR
      WINT PANELCONV_DATA)
  set(shared_macros PANELCONV_DATA_ATTRIBUTE PANELCONV_DATA_SPACE PANELCONV_DATA_REACH)
  # Macros GCC and Clang predefine in their default GNU modes.
  set(host_macros i386 linux unix)
  string(LENGTH "${name}" length)
  set(problem "")
  if(length EQUAL 0)
    set(problem "is empty")
  elseif(length GREATER 255)
    set(problem "is longer than 255 characters")
  elseif(NOT name MATCHES "^[A-Za-z0-9_]+$")
    set(problem "holds other characters than letters, digits and '_'")
  elseif(name MATCHES "^[0-9]")
    set(problem "starts with a digit")
  elseif(name MATCHES "^_")
    set(problem "starts with '_', which C reserves at file scope and C++ in the global namespace")
  elseif(name MATCHES "__")
    set(problem "holds \"__\", which C++ reserves")
  elseif(name MATCHES "_$")
    set(problem "ends with '_', so that ${name}_width would hold \"__\", which C++ reserves")
  elseif(name IN_LIST keywords)
    set(problem "is a C or C++ keyword")
  elseif(name MATCHES "^u?int.*_t$" OR name MATCHES "^U?INT.*_(MAX|MIN|WIDTH|C)$"
         OR name IN_LIST stdint_macros)
    set(problem "is reserved by <stdint.h>")
  elseif(name IN_LIST macro_stems)
    set(problem "would make ${name}_WIDTH or ${name}_ATTRIBUTE, macros <stdint.h> or panelconv define")
  elseif(name IN_LIST shared_macros)
    set(problem "is a macro the C sources define")
  elseif(name MATCHES "^(std|posix|std[0-9]+)$")
    set(problem "is a namespace C++ reserves")
  elseif(name STREQUAL "main")
    set(problem "is the program's main function")
  elseif(name IN_LIST host_macros)
    set(problem "is a macro GCC and Clang predefine outside strict standard modes")
  endif()
  set(${variable} "${problem}" PARENT_SCOPE)
endfunction()

# Sets <variable> to the array name panelconv --format c gives <picture>
# without --name (the rule of docs/output-formats.md, "The array name").
# It is needed while configuring, before panelconv may even be built, to
# name the files and to find two pictures that would write the same ones.
function(panelconv_panel_name variable picture)
  # The base name without its last extension; a leading dot starts a name.
  string(FIND "${picture}" "/" slash REVERSE)
  math(EXPR start "${slash} + 1")
  string(SUBSTRING "${picture}" ${start} -1 base)
  string(FIND "${base}" "." dot REVERSE)
  if(dot GREATER 0)
    string(SUBSTRING "${base}" 0 ${dot} base)
  endif()
  # CMake's regular expressions work on bytes, as panelconv does: each byte
  # of a non-ASCII character is one of the characters a run is made of.
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" name "${base}")
  string(REGEX REPLACE "^_" "" name "${name}")
  string(SUBSTRING "${name}" 0 255 name)
  string(REGEX REPLACE "_$" "" name "${name}")
  if(name STREQUAL "")
    set(name panel)
  else()
    panelconv_name_problem(problem "${name}")
    if(NOT problem STREQUAL "")
      string(SUBSTRING "img_${name}" 0 255 name)
      string(REGEX REPLACE "_$" "" name "${name}")
    endif()
  endif()
  set(${variable} "${name}" PARENT_SCOPE)
endfunction()

# The panel data of a call: checks the call, adds a custom command a picture
# that writes DIR/NAME.c and DIR/NAME.h (NAME.c alone with --static), and
# sets <prefix>_sources to the files, <prefix>_dir to DIR and
# <prefix>_static to whether the sources are to be #included, not
# compiled. CALLER names the function in messages; MAKES is "target" for a
# target the call adds to, "library" for one it makes.
function(__panelconv_panel_files prefix caller makes)
  set(usage "${caller}(<target> SOURCES <picture>... [OPTIONS <arg>...])")
  # What the call sets itself, so OPTIONS may not.
  set(own_options --format --header -o --output --decode --preview --help -h --version --
      --decoder-source)
  if(ARGC EQUAL 3 OR ARGV3 STREQUAL "SOURCES" OR ARGV3 STREQUAL "OPTIONS")
    message(FATAL_ERROR "${caller}: no target given; the call is ${usage}")
  endif()
  set(target "${ARGV3}")
  set(here "${caller}(${target})")

  # The arguments, in order: each keyword once, nothing before the first.
  set(pictures "")
  set(options "")
  set(keyword "")
  set(previous "")
  set(seen "")
  math(EXPR last "${ARGC} - 1")
  if(last GREATER_EQUAL 4)
    foreach(i RANGE 4 ${last})
      set(arg "${ARGV${i}}")
      if(arg STREQUAL "SOURCES" OR arg STREQUAL "OPTIONS")
        if(arg IN_LIST seen)
          message(FATAL_ERROR "${here}: ${arg} given twice; one call takes one list of each")
        endif()
        list(APPEND seen "${arg}")
        set(keyword "${arg}")
      elseif(keyword STREQUAL "")
        message(FATAL_ERROR "${here}: unknown keyword \"${arg}\"; the call is ${usage}")
      elseif(keyword STREQUAL "SOURCES")
        if(arg MATCHES "^[A-Z][A-Z_]*$" AND NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${arg}"
           AND NOT EXISTS "${arg}")
          message(FATAL_ERROR "${here}: unknown keyword \"${arg}\" among SOURCES; the call is ${usage}")
        endif()
        list(APPEND pictures "${arg}")
      else()
        # A word in capitals that no option comes before is a mistyped keyword.
        if(arg MATCHES "^[A-Z][A-Z_]*$" AND NOT previous MATCHES "^-")
          message(FATAL_ERROR "${here}: unknown keyword \"${arg}\" among OPTIONS; the call is ${usage}")
        endif()
        list(APPEND options "${arg}")
      endif()
      set(previous "${arg}")
    endforeach()
  endif()
  if(NOT "SOURCES" IN_LIST seen)
    message(FATAL_ERROR "${here}: no SOURCES given; the call is ${usage}")
  endif()
  if(pictures STREQUAL "")
    message(FATAL_ERROR "${here}: no pictures after SOURCES")
  endif()

  # Imported targets are seen only where they are imported and below.
  if(NOT TARGET panelconv::panelconv)
    message(FATAL_ERROR "${here}: panelconv::panelconv is not imported in this folder; call "
                        "find_package(panelconv) here or in a folder above")
  endif()
  if(makes STREQUAL "library")
    if(TARGET "${target}")
      message(FATAL_ERROR "${here}: there is a target ${target} already; the call makes the "
                          "library itself (panelconv_add_panel_data adds to a target)")
    endif()
  elseif(NOT TARGET "${target}")
    message(FATAL_ERROR "${here}: there is no target ${target}; create it with add_executable "
                        "or add_library before this call")
  endif()
  if(makes STREQUAL "target")
  get_target_property(aliased "${target}" ALIASED_TARGET)
  if(aliased)
    set(target "${aliased}")
  endif()
  get_target_property(imported "${target}" IMPORTED)
  get_target_property(type "${target}" TYPE)
  if(imported)
    message(FATAL_ERROR "${here}: ${target} is an imported target, which builds no sources")
  endif()
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    message(FATAL_ERROR "${here}: ${target} is a target of type ${type}, which builds no sources")
  endif()
  # A custom command's outputs are built only for targets of its own folder.
  get_target_property(target_dir "${target}" SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "${here}: ${target} is made in ${target_dir}; call "
                        "panelconv_add_panel_data in the same CMakeLists.txt as add_executable "
                        "or add_library")
  endif()
  endif()

  # The options the call sets itself; --name for a lone picture.
  set(given_name "")
  set(name_given FALSE)
  set(static FALSE)
  set(take_name FALSE)
  foreach(option IN LISTS options)
    if(take_name)
      set(given_name "${option}")
      set(take_name FALSE)
      continue()
    endif()
    string(REGEX REPLACE "=.*" "" option_name "${option}")
    if(option_name STREQUAL "--name")
      list(LENGTH pictures count)
      if(count GREATER 1)
        message(FATAL_ERROR "${here}: OPTIONS --name names one picture, and this call has "
                            "${count}; give each its own call")
      endif()
      set(name_given TRUE)
      if(option MATCHES "^--name=(.*)$")
        set(given_name "${CMAKE_MATCH_1}")
      else()
        set(take_name TRUE)
      endif()
    elseif(option_name STREQUAL "--static")
      set(static TRUE)
    elseif(option_name IN_LIST own_options)
      message(FATAL_ERROR "${here}: OPTIONS may not hold ${option_name}: the call writes "
                          "--format c --header itself, to panel_data/NAME.c")
    endif()
  endforeach()
  if(take_name)
    message(FATAL_ERROR "${here}: OPTIONS --name needs a value")
  endif()
  if(name_given)
    panelconv_name_problem(problem "${given_name}")
    if(NOT problem STREQUAL "")
      message(FATAL_ERROR "${here}: OPTIONS --name ${given_name} ${problem}")
    endif()
  endif()

  # Every picture's file and name, before anything is added.
  # A library's pictures go to a folder of their own, so only they must
  # not share names; a target's share the folder's panel_data/.
  if(makes STREQUAL "library")
    set(names "")
    set(all_ids "")
    set(animations "")
    set(packed "")
  else()
    get_directory_property(names PANELCONV_PANEL_NAMES)
    get_directory_property(all_ids PANELCONV_PANEL_IDS)
    get_directory_property(animations PANELCONV_PANEL_ANIMATIONS)
    get_directory_property(packed PANELCONV_PANEL_PACKED)
    foreach(id IN LISTS all_ids)
      get_directory_property(owner_${id} PANELCONV_PANEL_ID_${id})
    endforeach()
  endif()
  # An animation's frames are arrays NAME_000, NAME_001, ... unless in the grid.
  set(frame_arrays FALSE)
  if("--frames" IN_LIST options AND NOT "--frames-layout=grid" IN_LIST options)
    set(frame_arrays TRUE)
    list(FIND options "--frames-layout" at)
    if(at GREATER_EQUAL 0)
      math(EXPR at "${at} + 1")
      list(GET options ${at} layout)
      if(layout STREQUAL "grid")
        set(frame_arrays FALSE)
      endif()
    endif()
  endif()
  # Compressed frames also define NAME_NNN_BYTES, their sizes.
  set(frame_form "_[0-9][0-9][0-9]")
  set(compressed FALSE)
  if("--compress" IN_LIST options OR "--compress=rle" IN_LIST options)
    set(compressed TRUE)
  endif()
  set(new_ids "")
  set(paths "")
  set(new_names "")
  foreach(picture IN LISTS pictures)
    get_filename_component(path "${picture}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${path}")
      get_source_file_property(generated "${path}" GENERATED)
      if(NOT generated)
        message(FATAL_ERROR "${here}: picture ${picture} not found (${path}), nor made by "
                            "a custom command before this call")
      endif()
    endif()
    if(name_given)
      set(name "${given_name}")
    else()
      panelconv_panel_name(name "${path}")
    endif()
    # Two pictures of one name would write the same files in this folder.
    if(name IN_LIST names)
      if(makes STREQUAL "library")
        set(first "${picture_of_${name}}")
      else()
        get_directory_property(first PANELCONV_PANEL_PICTURE_${name})
      endif()
      message(FATAL_ERROR "${here}: pictures ${first} and ${picture} both give the array "
                          "name ${name} (panel_data/${name}.c); rename one, or give it its "
                          "own call with OPTIONS --name")
    endif()
    # Nor may two define one identifier or macro: they would not link into
    # one program, or one header would hide the other. Frame arrays are
    # taken as any length of animation may make them.
    set(ids "${name}" "PANELCONV_${name}_H")
    foreach(suffix _width _height _ATTRIBUTE _DEFAULT_SPACE _WIDTH _HEIGHT _FRAMES _BYTES)
      list(APPEND ids "${name}${suffix}")
    endforeach()
    if("--frames" IN_LIST options)
      foreach(suffix _frames _delay_ms _frame_bytes _frames_beyond_the_reach_of_16_bit_pointers)
        list(APPEND ids "${name}${suffix}")
      endforeach()
    endif()
    foreach(id IN LISTS ids)
      set(first "")
      if(id IN_LIST all_ids)
        set(first "${owner_${id}}")
      elseif(id MATCHES "^(.+)${frame_form}$" AND CMAKE_MATCH_1 IN_LIST animations)
        set(first "${owner_${CMAKE_MATCH_1}}")
      elseif(id MATCHES "^(.+)${frame_form}_BYTES$" AND CMAKE_MATCH_1 IN_LIST packed)
        set(first "${owner_${CMAKE_MATCH_1}}")
      endif()
      if(frame_arrays)
        set(own_form "^${name}${frame_form}$")
        if(compressed)
          set(own_form "^${name}${frame_form}(_BYTES)?$")
        endif()
        foreach(other IN LISTS all_ids)
          if(other MATCHES "${own_form}")
            set(first "${owner_${other}}")
            set(id "${other}")
          endif()
        endforeach()
      endif()
      if(NOT first STREQUAL "")
        message(FATAL_ERROR "${here}: pictures ${first} and ${picture} would both define ${id} "
                            "in their C sources; rename one, or give it its own call with "
                            "OPTIONS --name")
      endif()
    endforeach()
    foreach(id IN LISTS ids)
      set(owner_${id} "${picture}")
    endforeach()
    list(APPEND all_ids ${ids})
    list(APPEND new_ids ${ids})
    if(frame_arrays)
      list(APPEND animations "${name}")
      if(compressed)
        list(APPEND packed "${name}")
      endif()
    endif()
    list(APPEND names "${name}")
    set(picture_of_${name} "${picture}")
    if(NOT makes STREQUAL "library")
      set_property(DIRECTORY PROPERTY PANELCONV_PANEL_PICTURE_${name} "${picture}")
    endif()
    list(APPEND paths "${path}")
    list(APPEND new_names "${name}")
  endforeach()

  # The C source compiles as C++ too, for a project without C.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(language "")
  if(NOT "C" IN_LIST languages)
    if(NOT "CXX" IN_LIST languages)
      message(FATAL_ERROR "${here}: the panel data is C or C++; enable either language")
    endif()
    set(language CXX)
  endif()

  if(makes STREQUAL "library")
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/panel_data/${target}")
  else()
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/panel_data")
    set_property(DIRECTORY APPEND PROPERTY PANELCONV_PANEL_NAMES ${new_names})
    set_property(DIRECTORY APPEND PROPERTY PANELCONV_PANEL_IDS ${new_ids})
    set_property(DIRECTORY PROPERTY PANELCONV_PANEL_ANIMATIONS ${animations})
    set_property(DIRECTORY PROPERTY PANELCONV_PANEL_PACKED ${packed})
    foreach(id IN LISTS new_ids)
      set_property(DIRECTORY PROPERTY PANELCONV_PANEL_ID_${id} "${owner_${id}}")
    endforeach()
  endif()
  file(MAKE_DIRECTORY "${dir}")
  set(files "")
  foreach(picture path name IN ZIP_LISTS pictures paths new_names)
    set(source "${dir}/${name}.c")
    set(header "${dir}/${name}.h")
    if(static)
      # One file, #included by the one source that uses it.
      add_custom_command(
        OUTPUT "${source}"
        COMMAND panelconv::panelconv --format c ${options} "${path}" "${source}"
        DEPENDS "${path}" "$<TARGET_FILE:panelconv::panelconv>"
        COMMENT "Panel data ${name} from ${picture}"
        VERBATIM)
      set_source_files_properties("${source}" PROPERTIES HEADER_FILE_ONLY ON)
      list(APPEND files "${source}")
    else()
      add_custom_command(
        OUTPUT "${source}" "${header}"
        COMMAND panelconv::panelconv --format c ${options} --header "${path}" "${source}"
        DEPENDS "${path}" "$<TARGET_FILE:panelconv::panelconv>"
        COMMENT "Panel data ${name} from ${picture}"
        VERBATIM)
      if(language)
        set_source_files_properties("${source}" PROPERTIES LANGUAGE ${language})
      endif()
      list(APPEND files "${source}" "${header}")
    endif()
  endforeach()
  set(${prefix}_sources "${files}" PARENT_SCOPE)
  set(${prefix}_dir "${dir}" PARENT_SCOPE)
  set(${prefix}_static "${static}" PARENT_SCOPE)
  set(${prefix}_target "${target}" PARENT_SCOPE)
endfunction()

# panelconv_add_panel_data(<target> SOURCES <picture>... [OPTIONS <arg>...])
# Makes each picture ${CMAKE_CURRENT_BINARY_DIR}/panel_data/NAME.c and NAME.h
# at build time, adds both to <target> and the folder to its private include
# directories. OPTIONS go to panelconv for every picture of the call; with
# OPTIONS --static, NAME.c alone, to be #included, not compiled. For one
# target; for data that several targets link, panelconv_add_panel_library.
function(panelconv_add_panel_data)
  __panelconv_panel_files(panel panelconv_add_panel_data target ${ARGV})
  target_sources("${panel_target}" PRIVATE ${panel_sources})
  target_include_directories("${panel_target}" PRIVATE "${panel_dir}")
endfunction()

# panelconv_add_panel_library(<target> SOURCES <picture>... [OPTIONS <arg>...])
# Makes the library <target> of the pictures' data, in
# ${CMAKE_CURRENT_BINARY_DIR}/panel_data/<target>/, with the headers on its
# INTERFACE include path: every target that links it includes "NAME.h",
# so two boards' programs share one picture's data. A static library; with
# OPTIONS --static an INTERFACE library of the files to #include.
function(panelconv_add_panel_library)
  __panelconv_panel_files(panel panelconv_add_panel_library library ${ARGV})
  if(panel_static)
    add_library("${panel_target}" INTERFACE)
    target_sources("${panel_target}" PRIVATE ${panel_sources})
    target_include_directories("${panel_target}" INTERFACE "${panel_dir}")
  else()
    add_library("${panel_target}" STATIC ${panel_sources})
    target_include_directories("${panel_target}" PUBLIC "${panel_dir}")
  endif()
endfunction()

cmake_policy(POP)
