# What `cmake --install` puts where, and the Debian package CPack makes of
# it: the program, its man page, a desktop menu entry with its icon, and the
# bundled start directory as read-only data that --user-dir copies.
include(GNUInstallDirs)

set(TRESKO_BUNDLED_DIR ${CMAKE_INSTALL_DATADIR}/tresko/demo)
# The program finds the bundled directory beside itself, wherever the
# installed tree is unpacked.
file(RELATIVE_PATH TRESKO_BUNDLED_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TRESKO_BUNDLED_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/platform/start_dir.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS TRESKO_BUNDLED_FROM_BIN="${TRESKO_BUNDLED_FROM_BIN}")

install(TARGETS tresko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${CMAKE_SOURCE_DIR}/data/tresko.1.in ${CMAKE_BINARY_DIR}/tresko.1 @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/tresko.1.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/tresko.1 > ${CMAKE_BINARY_DIR}/tresko.1.gz
  DEPENDS ${CMAKE_BINARY_DIR}/tresko.1
  COMMENT "Compressing the man page")
add_custom_target(tresko_man ALL DEPENDS ${CMAKE_BINARY_DIR}/tresko.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/tresko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/data/tresko.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 64 128)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tresko-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tresko.png)
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${TRESKO_BUNDLED_DIR}
        FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ
        PATTERN ".keep" EXCLUDE)
# The start directory made for the 320 x 200 screen, beside it.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo-320x200/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tresko/demo-320x200
        FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ
        PATTERN ".keep" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tresko)
set(CPACK_PACKAGE_VENDOR "tresko")
set(CPACK_PACKAGE_CONTACT "tresko maintainers <maintainers@tresko.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small graphical desktop shell on an emulated DOS PC")
set(CPACK_PACKAGE_DESCRIPTION "tresko draws a desktop in 16 colours with one icon for every script in
its desk folder; the scripts open windows and write text into them. It
runs on a DOS PC with VGA and a mouse that it emulates, in a window or
headless, and can capture a session as an animated GIF.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
