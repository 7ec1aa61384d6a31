# The rooms that every build has, the web's too: the emulated PC and the
# shell on it, from the bottom up. Each links only the rooms below it.

tresko_room(tresko_pc pc)
# The fonts are carried as data and compiled in.
target_sources(tresko_pc PRIVATE ${FONT_SOURCE})
# The frame checksum's CRC-32 is zlib's where there is one; the web build
# carries its own.
if(NOT EMSCRIPTEN)
  target_link_libraries(tresko_pc PUBLIC ZLIB::ZLIB)
endif()

# The shell's foundation: its tables, file names and field reading.
tresko_room(tresko_base base)
target_link_libraries(tresko_base PUBLIC tresko_pc)
tresko_room(tresko_display display)
target_link_libraries(tresko_display PUBLIC tresko_base)
tresko_room(tresko_files files)
target_link_libraries(tresko_files PUBLIC tresko_base)
tresko_room(tresko_windows windows)
target_link_libraries(tresko_windows PUBLIC tresko_display)
tresko_room(tresko_scripts scripts)
target_link_libraries(tresko_scripts PUBLIC tresko_windows tresko_files)
# The top: start-up, the main loop, the pointer's dispatch and shutdown.
tresko_room(tresko_shell shell)
target_link_libraries(tresko_shell PUBLIC tresko_scripts)
