# The include rules that the folders stand for, checked on the sources (run with
# cmake -DROOT=<source tree> -P CheckLayering.cmake):
# - src/support is the ground: it includes its own headers and system headers only;
# - fuzz/ and bench/ reach the tool through its libraries, never through a command's
#   unit (velkaram/*Command.h).
# The order of the tool's own rooms is kept by the build itself (tools/velkaram).
set(problems "")

file(GLOB_RECURSE support_files ${ROOT}/src/support/*.h ${ROOT}/src/support/*.cpp)
foreach(file IN LISTS support_files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"support/[^\"]+\"")
      string(APPEND problems "${file}: ${line}\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE outside_files ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp)
foreach(file IN LISTS outside_files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"velkaram/[^\"]*Command\\.h\"")
  foreach(line IN LISTS lines)
    string(APPEND problems "${file}: ${line}\n")
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layering:\n${problems}")
endif()
