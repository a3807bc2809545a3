# Fails when a core module includes a header of a module above it.
#   cmake -DSRC=<src folder> -P check_layers.cmake
# The order, bottom to top; a module may include its own headers and those of
# the modules below it.
get_filename_component(SRC "${SRC}" ABSOLUTE)
set(order profile cpu chipset hle machine)
# Headers of a higher module that lower ones still include: the bus, the
# clock, the CPU binding and the state-file helpers, which are to move into a
# bottom layer of their own.  Nothing may be added here.
set(still_allowed
  "chipset:machine/bus.h" "chipset:machine/scheduler.h" "chipset:machine/state_file.h"
  "chipset:machine/time_split.h"
  "hle:machine/bus.h" "hle:machine/cpu_binding.h" "hle:machine/scheduler.h" "hle:machine/state_file.h")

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
        list(FIND still_allowed "${module}:${target}/${header}" known)
        if(known EQUAL -1)
          file(RELATIVE_PATH rel ${SRC} ${f})
          list(APPEND bad "${rel} includes ${target}/${header}, a module above ${module}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "lower module includes a higher one:\n  ${text}")
endif()
message(STATUS "core layers: no module includes one above it")
