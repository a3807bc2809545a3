# Writes the version header: the project's version and the commit the
# sources come from, when they are a git checkout. Run at every build; the
# header is rewritten only when its text changes, so nothing is rebuilt for
# nothing.
#   cmake -DSOURCE_DIR=... -DOUT=... -DVERSION=... -P version.cmake
set(commit "")
find_program(kv_git git)
if(kv_git AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${kv_git} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
    set(commit "")
  endif()
endif()
set(text "// Made by cmake/version.cmake at build time.\n#define KV_VERSION_TEXT \"${VERSION}\"\n#define KV_COMMIT_TEXT \"${commit}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
