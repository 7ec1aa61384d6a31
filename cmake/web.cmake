# The web build: the PC, the shell and the web host, and a page that runs the
# bundled desktop. Configured with emcmake; included by CMakeLists.txt,
# which builds nothing else for the web.
#
#   emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release && cmake --build build/web
#
# The page's files end up in build/web/page: serve that folder.

# The program's end and its run-time errors unwind as exceptions, also
# across the waits that hand the browser its turn.
add_compile_options(-fexceptions)
add_compile_options(-include ${CMAKE_SOURCE_DIR}/src/hosts/web/private/web_compat.h)

# The PC and the shell as in every build, and the web host; the other hosts
# and the command line (with its PNG and GIF writers, the choice of a start
# directory and the file watch) belong to the native program.
include(${CMAKE_SOURCE_DIR}/cmake/rooms.cmake)
tresko_room(tresko_web hosts/web)
tresko_room_links(tresko_web tresko_hosts)
# A page that takes the plain way (pc/machine/plain_way.h), as the page's tests are
# run both ways; a page has no environment to ask.
option(TRESKO_PLAIN_WAY "Build a page that takes the plain way" OFF)
if(TRESKO_PLAIN_WAY)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/pc/machine/plain_way.cpp PROPERTIES COMPILE_DEFINITIONS
                              TRESKO_PLAIN_PAGE)
endif()

set(WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
file(GLOB_RECURSE WEB_BUNDLE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/* ${CMAKE_SOURCE_DIR}/demo-320x200/*)
# The page, its manifest and icons (the ones the package installs, and
# larger) and the scripting guide, which the page links to; the service
# worker, made last, keeps them all for working without a network.
set(WEB_PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.css ${CMAKE_SOURCE_DIR}/web/guide.css
                   ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest
                   ${CMAKE_SOURCE_DIR}/data/icons/tresko-32.png ${CMAKE_SOURCE_DIR}/data/icons/tresko-128.png
                   ${CMAKE_SOURCE_DIR}/data/icons/tresko-192.png ${CMAKE_SOURCE_DIR}/data/icons/tresko-512.png
                   ${CMAKE_SOURCE_DIR}/data/icons/tresko.svg)
find_program(CMARK cmark REQUIRED)

add_executable(tresko_page ${CMAKE_SOURCE_DIR}/src/web_main.cpp ${CMAKE_SOURCE_DIR}/src/web_screen.cpp
                           ${CMAKE_SOURCE_DIR}/src/web_resume.cpp ${CMAKE_SOURCE_DIR}/src/web_pictures.cpp)
set_target_properties(tresko_page PROPERTIES OUTPUT_NAME tresko SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${WEB_PAGE_DIR} LINK_DEPENDS "${WEB_BUNDLE}")
target_link_libraries(tresko_page PRIVATE tresko_shell tresko_web)
target_link_options(tresko_page PRIVATE
  -fexceptions
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # The page's own sleeps (web_host.cpp, and the replay's turns in
  # web_resume.cpp) suspend the program without a promise.
  "-sASYNCIFY_IMPORTS=['JsSleep','JsReplayTurn']"
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']"
  # The bundled start directories, read only; the page copies one into place.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/demo@/bundle"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/demo-320x200@/bundle-320x200")

# The page's script: ES modules, loaded as they are, from js/.
file(GLOB WEB_PAGE_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/js/*.js)

set(WEB_PAGE_COPIES)
foreach(file ${WEB_PAGE_FILES} ${WEB_PAGE_MODULES})
  get_filename_component(name ${file} NAME)
  if(file IN_LIST WEB_PAGE_MODULES)
    set(name js/${name})
  endif()
  add_custom_command(OUTPUT ${WEB_PAGE_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${WEB_PAGE_DIR}/${name} DEPENDS ${file})
  list(APPEND WEB_PAGE_COPIES ${WEB_PAGE_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/guide.html
                   COMMAND ${CMAKE_COMMAND} -DCMARK=${CMARK} -DSOURCE=${CMAKE_SOURCE_DIR}/docs/scripting.md
                           -DOUTPUT=${WEB_PAGE_DIR}/guide.html -P ${CMAKE_SOURCE_DIR}/cmake/web_guide.cmake
                   DEPENDS ${CMAKE_SOURCE_DIR}/docs/scripting.md ${CMAKE_SOURCE_DIR}/cmake/web_guide.cmake)
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/sw.js
                   COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${WEB_PAGE_DIR} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js
                           -DOUTPUT=${WEB_PAGE_DIR}/sw.js -P ${CMAKE_SOURCE_DIR}/cmake/web_offline.cmake
                   DEPENDS ${WEB_PAGE_COPIES} ${WEB_PAGE_DIR}/guide.html tresko_page ${CMAKE_SOURCE_DIR}/web/sw.js
                           ${CMAKE_SOURCE_DIR}/cmake/web_offline.cmake)
add_custom_target(web_page ALL DEPENDS ${WEB_PAGE_COPIES} ${WEB_PAGE_DIR}/guide.html ${WEB_PAGE_DIR}/sw.js)
