# The rooms that every build has, the web's too: the emulated PC and the
# shell on it.

tresko_room(tresko_pc pc)
# The fonts are carried as data and compiled in.
target_sources(tresko_pc PRIVATE ${FONT_SOURCE})
# The frame checksum's CRC-32 is zlib's where there is one; the web build
# carries its own.
if(NOT EMSCRIPTEN)
  target_link_libraries(tresko_pc PUBLIC ZLIB::ZLIB)
endif()

tresko_room(tresko_shell base display files windows scripts shell)
target_link_libraries(tresko_shell PUBLIC tresko_pc)
