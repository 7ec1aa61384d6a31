# What `cmake --install` puts where, and the Debian package CPack makes of
# it: the program, its man pages (the program's and the script language's),
# the README and the scripting guide, a desktop menu entry with its icons and
# an AppStream description, and the bundled start directories as read-only
# data that --user-dir copies; for the package also the Debian copyright,
# changelog and lintian overrides.
include(GNUInstallDirs)

set(TRESKO_BUNDLED_DIR ${CMAKE_INSTALL_DATADIR}/tresko/demo)
# The program finds the bundled directory beside itself, wherever the
# installed tree is unpacked.
file(RELATIVE_PATH TRESKO_BUNDLED_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TRESKO_BUNDLED_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/cli/start_dir.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS TRESKO_BUNDLED_FROM_BIN="${TRESKO_BUNDLED_FROM_BIN}")

install(TARGETS tresko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program (the package's) also loses the compilers' notes, which
# strip leaves.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"${CMAKE_OBJCOPY}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tresko\")
  endif()")

# Files made at build time: the man pages and the changelog, gzipped as
# Debian wants them, and the AppStream description.
set(TRESKO_GZIPPED)
foreach(made tresko.1 tresko-script.5 changelog)
  configure_file(${CMAKE_SOURCE_DIR}/data/${made}.in ${CMAKE_BINARY_DIR}/${made} @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${made}.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/${made} > ${CMAKE_BINARY_DIR}/${made}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/${made}
    COMMENT "Compressing ${made}")
  list(APPEND TRESKO_GZIPPED ${CMAKE_BINARY_DIR}/${made}.gz)
endforeach()
add_custom_target(tresko_man ALL DEPENDS ${TRESKO_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/tresko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/tresko-script.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/scripting.md ${CMAKE_SOURCE_DIR}/data/copyright
              ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The reference the README links to, where its links find it.
install(FILES ${CMAKE_SOURCE_DIR}/docs/command-line.md ${CMAKE_SOURCE_DIR}/docs/event-files.md
              ${CMAKE_SOURCE_DIR}/docs/web-page.md ${CMAKE_SOURCE_DIR}/docs/package.md
              ${CMAKE_SOURCE_DIR}/docs/scripting.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
configure_file(${CMAKE_SOURCE_DIR}/data/tresko.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/invalid.tresko.tresko.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/invalid.tresko.tresko.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tresko)

install(FILES ${CMAKE_SOURCE_DIR}/data/tresko.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 64 128)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tresko-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tresko.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tresko.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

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
