# Raw 68020 binaries for the CPU tests and the CPU benchmark.
#
#   cpu020_program(NAME SOURCES a.S b.c ... [FLAGS extra compiler flags])
#
# links the sources at 0x10000 and writes, in the current binary folder,
# NAME.bin (raw image from 0x10000), NAME.sym (nm listing) and NAME.dis
# (objdump listing of .text).  The target NAME builds all three.
find_program(CPU020_CC m68k-linux-gnu-gcc)
find_program(CPU020_OBJCOPY m68k-linux-gnu-objcopy)
find_program(CPU020_OBJDUMP m68k-linux-gnu-objdump)
find_program(CPU020_NM m68k-linux-gnu-nm)
if(CPU020_CC AND CPU020_OBJCOPY AND CPU020_OBJDUMP AND CPU020_NM)
  set(CPU020_TOOLS_FOUND ON)
  execute_process(COMMAND ${CPU020_CC} -m68020 -print-libgcc-file-name
                  OUTPUT_VARIABLE CPU020_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(CPU020_TOOLS_FOUND OFF)
endif()
set(CPU020_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/programs)
set(CPU020_FLAGS -m68020 -O2 -ffreestanding -nostdlib -fno-pic -fno-pie
    -fomit-frame-pointer -fno-builtin -fno-tree-loop-distribute-patterns
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -Wall -Wextra -Wa,--register-prefix-optional)

function(cpu020_program name)
  cmake_parse_arguments(CP "" "" "SOURCES;FLAGS" ${ARGN})
  if(NOT CPU020_TOOLS_FOUND)
    return()
  endif()
  set(srcs "")
  foreach(s IN LISTS CP_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
  endforeach()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${base}.elf
    COMMAND ${CPU020_CC} ${CPU020_FLAGS} ${CP_FLAGS} -I${CPU020_SUPPORT_DIR} -static -no-pie
            -Wl,-T,${CPU020_SUPPORT_DIR}/raw.ld -Wl,--build-id=none -Wl,-z,noexecstack
            -Wl,--no-warn-rwx-segments -o ${base}.elf ${srcs} ${CPU020_LIBGCC}
    DEPENDS ${srcs} ${CPU020_SUPPORT_DIR}/raw.ld
    COMMENT "68020 program ${name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${base}.bin ${base}.sym ${base}.dis
    COMMAND ${CPU020_OBJCOPY} -O binary ${base}.elf ${base}.bin
    COMMAND ${CPU020_NM} ${base}.elf > ${base}.sym
    COMMAND ${CPU020_OBJDUMP} -d -m m68k:68020 -j .text ${base}.elf > ${base}.dis
    DEPENDS ${base}.elf
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${base}.bin ${base}.sym ${base}.dis)
endfunction()
