# cmake -DOUT=licences.txt -DLIST=licences.list -P Licences.cmake
# (LIST holds "name=path" items, as a CMake list)
# The licence of every library the page contains, in one text the page
# links to: the formats' libraries and LittleCMS from Debian's sources, and
# what Emscripten and Debian's stb add (the C and C++ runtime, the
# resampler).
file(READ "${LIST}" LICENSES)
set(text "The libraries in this page, and their licences.\n")
foreach(item IN LISTS LICENSES)
  string(FIND "${item}" "=" at REVERSE)
  string(SUBSTRING "${item}" 0 ${at} name)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${item}" ${from} -1 path)
  file(READ "${path}" licence)
  string(APPEND text "\n\n==== ${name} ====\n\n${licence}")
endforeach()
file(WRITE "${OUT}" "${text}")
