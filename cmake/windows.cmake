# The Windows build, cross-compiled with mingw-w64 (see mingw-w64-x86_64.cmake).
#
# Programs that run during the build (the font embedder, elf2hunk, mkico) come from
# the Linux build named by KV_HOST_BUILD; SDL2 from SDL2_DIR; GoogleTest is
# compiled from Debian's sources; stb's headers are the build machine's.

set(KV_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "Linux build whose tools generate sources and test programs")
foreach(tool kv_embed:src/data/kv_embed kv_tribute_embed:src/data/kv_tribute_embed
             elf2hunk:tools/elf2hunk/elf2hunk mkico:tools/mkico/mkico)
  string(REPLACE ":" ";" pair ${tool})
  list(GET pair 0 name)
  list(GET pair 1 rel)
  if(NOT EXISTS ${KV_HOST_BUILD}/${rel})
    message(FATAL_ERROR "The Windows build needs the Linux build's ${name}: ${KV_HOST_BUILD}/${rel} is missing")
  endif()
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${KV_HOST_BUILD}/${rel})
endforeach()

if(NOT KV_STB_INCLUDE AND EXISTS /usr/include/stb/stb_image.h)
  set(KV_STB_INCLUDE /usr/include/stb CACHE PATH "stb headers")
endif()

# Only SDL2.dll beside the programs: the C, C++ and thread runtimes are linked in.
add_link_options(-static -static-libgcc -static-libstdc++)

if(NOT GTest_FOUND AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND ON)
endif()
# The Windows tests run under Wine from the Linux build's suite; nothing is
# discovered while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# SDL2.dll beside the programs, where Wine finds it for them and the tests.
if(TARGET SDL2::SDL2)
  get_target_property(kv_sdl_dll SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
  if(kv_sdl_dll)
    file(COPY ${kv_sdl_dll} DESTINATION ${PROJECT_BINARY_DIR})
  endif()
endif()

# The icon, the manifest and the version in both programs. Called once every
# target exists.
function(kv_windows_resources)
  set(ico ${PROJECT_BINARY_DIR}/resources/kelvaro.ico)
  set(picture ${PROJECT_SOURCE_DIR}/assets/art/icon.png)
  if(EXISTS ${picture})
    add_custom_command(OUTPUT ${ico} COMMAND mkico ${ico} ${picture} DEPENDS ${picture}
                       COMMENT "Icon from the icon picture" VERBATIM)
  else()
    add_custom_command(OUTPUT ${ico} COMMAND mkico ${ico} COMMENT "Stand-in icon" VERBATIM)
  endif()
  set(KV_ICO ${ico})
  set(KV_MANIFEST ${PROJECT_SOURCE_DIR}/src/platform/win/kelvaro.manifest)
  # The version resource: the project version as four numbers and as text.
  set(KV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(KV_PRODUCT_VERSION ${PROJECT_VERSION})
  add_custom_target(kv_win_icon DEPENDS ${ico})
  get_property(more GLOBAL PROPERTY KV_WIN_RESOURCE_TARGETS)
  foreach(program Kelvaro setup ${more})
    if(NOT TARGET ${program})
      continue()
    endif()
    if(program STREQUAL "setup")
      set(KV_FILE_DESCRIPTION "Kelvaro CD32 setup: installs the game from your own disc image")
    else()
      set(KV_FILE_DESCRIPTION "Kelvaro CD32: the CD32 fighting game from your own disc image")
    endif()
    set(KV_INTERNAL_NAME ${program})
    set(rc ${PROJECT_BINARY_DIR}/resources/${program}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/src/platform/win/resources.rc.in ${rc} @ONLY)
    target_sources(${program} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${program}
                                PROPERTIES OBJECT_DEPENDS "${ico};${KV_MANIFEST}")
    add_dependencies(${program} kv_win_icon)
  endforeach()
endfunction()

# The demo disc is mastered by the Linux build only.
set(KV_DEMO_DISC_BUILT OFF CACHE INTERNAL "" FORCE)
