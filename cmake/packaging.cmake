# The Debian package: `cpack -G DEB` in the build folder (tools/package_deb.sh
# calls it and puts the result in dist/). Both programs in /usr/games, the
# desktop entry, the icons, the AppStream metainfo, the manual pages and the
# copyright file. The run-time dependencies come from dpkg-shlibdeps.
if(NOT TARGET Kelvaro OR NOT TARGET setup OR NOT TARGET mkico)
  return()
endif()

set(kv_pkg ${PROJECT_BINARY_DIR}/packaging)
set(kv_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(kv_appstream_id org.kelvaro.kelvaro)

# Stripped copies under their installed names, the icon sizes, the manual
# pages and the changelog compressed as Debian wants them.
find_program(KV_STRIP NAMES strip)
find_program(KV_GZIP NAMES gzip)
configure_file(${kv_pkg_src}/${kv_appstream_id}.metainfo.xml.in ${kv_pkg}/${kv_appstream_id}.metainfo.xml @ONLY)
configure_file(${kv_pkg_src}/changelog.in ${kv_pkg}/changelog @ONLY)
configure_file(${kv_pkg_src}/kelvaro.6 ${kv_pkg}/kelvaro.6 @ONLY)
configure_file(${kv_pkg_src}/kelvaro-setup.6 ${kv_pkg}/kelvaro-setup.6 @ONLY)
set(kv_pkg_outputs ${kv_pkg}/kelvaro ${kv_pkg}/kelvaro-setup ${kv_pkg}/icons/256x256/apps/kelvaro.png
    ${kv_pkg}/kelvaro.6.gz ${kv_pkg}/kelvaro-setup.6.gz ${kv_pkg}/changelog.gz)
add_custom_command(
  OUTPUT ${kv_pkg_outputs}
  COMMAND ${KV_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note -o ${kv_pkg}/kelvaro $<TARGET_FILE:Kelvaro>
  COMMAND ${KV_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note -o ${kv_pkg}/kelvaro-setup $<TARGET_FILE:setup>
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${kv_pkg}/icons
  COMMAND mkico --hicolor ${kv_pkg}/icons kelvaro ${PROJECT_SOURCE_DIR}/assets/art/icon.png
  COMMAND ${KV_GZIP} -9nkf ${kv_pkg}/kelvaro.6
  COMMAND ${KV_GZIP} -9nkf ${kv_pkg}/kelvaro-setup.6
  COMMAND ${KV_GZIP} -9nkf ${kv_pkg}/changelog
  DEPENDS Kelvaro setup mkico ${PROJECT_SOURCE_DIR}/assets/art/icon.png
          ${kv_pkg}/kelvaro.6 ${kv_pkg}/kelvaro-setup.6 ${kv_pkg}/changelog
  COMMENT "Files of the Debian package" VERBATIM)
add_custom_target(kv_package_files ALL DEPENDS ${kv_pkg_outputs})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(kv_exe_perms OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${kv_pkg}/kelvaro ${kv_pkg}/kelvaro-setup DESTINATION games PERMISSIONS ${kv_exe_perms})
install(FILES ${kv_pkg_src}/kelvaro.desktop DESTINATION share/applications)
install(DIRECTORY ${kv_pkg}/icons/ DESTINATION share/icons/hicolor)
install(FILES ${kv_pkg}/${kv_appstream_id}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${kv_pkg}/kelvaro.6.gz ${kv_pkg}/kelvaro-setup.6.gz DESTINATION share/man/man6)
install(FILES ${kv_pkg_src}/copyright ${kv_pkg_src}/README.Debian ${kv_pkg}/changelog.gz
        DESTINATION share/doc/kelvaro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kelvaro CD32 authors")
set(CPACK_PACKAGE_CONTACT "The Kelvaro CD32 authors <kelvaro@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CD32 fighting game runner for the player's own disc")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kelvaro CD32 runs the CD32 fighting game Kelvaro from the player's own
BIN/CUE disc image, with no operating-system ROM: its own 68EC020
processor, the AGA chipset and the system libraries the game calls, shown
through SDL2 and OpenGL 3.3. The game itself is not included: its data
come only from the player's disc.
.
The package holds the runner kelvaro and the installer kelvaro-setup.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_STRIP_FILES OFF)  # stripped above, with the sections lintian looks at
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX "")
include(CPack)

# Both programs resolve their symbols at start-up, so the relocations made
# read-only by relro stay read-only (a few milliseconds at start).
target_link_options(Kelvaro PRIVATE -Wl,-z,relro,-z,now)
target_link_options(setup PRIVATE -Wl,-z,relro,-z,now)
