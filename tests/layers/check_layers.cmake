# Fails when a core module includes a header of a module above it or reads
# the environment.
#   cmake -DSRC=<src folder> -P check_layers.cmake
# The order, bottom to top; a module may include its own headers and those of
# the modules below it.
get_filename_component(SRC "${SRC}" ABSOLUTE)
# debugenv reads the environment for the programs: no core module may use it.
set(order profile cpu bus chipset hle machine debugenv)

set(bad "")
foreach(module IN LISTS order)
  list(FIND order ${module} rank)
  file(GLOB files ${SRC}/${module}/*.h ${SRC}/${module}/*.cpp)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/([^\"]+)\".*" "\\1;\\2" inc "${line}")
      list(GET inc 0 target)
      list(GET inc 1 header)
      list(FIND order ${target} target_rank)
      if(target_rank GREATER rank)
        file(RELATIVE_PATH rel ${SRC} ${f})
        list(APPEND bad "${rel} includes ${target}/${header}, a module above ${module}")
      endif()
    endforeach()
  endforeach()
endforeach()
# The core reads its switches from DebugOptions, never from the environment.
foreach(module cpu bus chipset hle machine)
  file(GLOB files ${SRC}/${module}/*.h ${SRC}/${module}/*.cpp)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "getenv[ \t]*\\(")
    if(lines)
      file(RELATIVE_PATH rel ${SRC} ${f})
      list(APPEND bad "${rel} reads the environment")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "core layers broken:\n  ${text}")
endif()
message(STATUS "core layers: no module includes one above it, none reads the environment")
