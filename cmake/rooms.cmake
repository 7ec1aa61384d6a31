# The rooms that every build has, the web's too: the emulated PC, what every
# host shares, and the shell on the PC, from the bottom up. Each links only
# the rooms below it.

# The machine: the BIOS (keyboard, clock, speaker), the mouse driver, the
# VGA with the run-time library's drawing, console and image buffers.
tresko_room(tresko_machine pc/machine)
# The fonts are carried as data and compiled in.
target_sources(tresko_machine PRIVATE ${FONT_SOURCE})
# DOS: files and names beneath the start directory, the command
# interpreter's DIR.
tresko_room(tresko_dos pc/dos)
tresko_room_links(tresko_dos tresko_machine)
# The run's machinery: a session, event files, frame checksums, key names.
tresko_room(tresko_session pc/session)
tresko_room_links(tresko_session tresko_dos)
# The frame checksum's CRC-32 is zlib's where there is one; the web build
# carries its own.
if(NOT EMSCRIPTEN)
  target_link_libraries(tresko_session PUBLIC ZLIB::ZLIB)
endif()

# What every host shares, the web host's too: the shown picture, the
# pointer's shape, the pacer, the kit for a host that adds to another, the
# recording, and the null host.
tresko_room(tresko_hosts hosts)
tresko_room_links(tresko_hosts tresko_session)

# Picture files: as they look, as the shell draws them, and made for it.
tresko_room(tresko_pictures pictures)
tresko_room_links(tresko_pictures tresko_machine)

# The shell's foundation: its tables, file names and field reading.
tresko_room(tresko_base base)
tresko_room_links(tresko_base tresko_dos)
tresko_room(tresko_display display)
tresko_room_links(tresko_display tresko_base)
tresko_room(tresko_listing listing)
tresko_room_links(tresko_listing tresko_base)
tresko_room(tresko_windows windows)
tresko_room_links(tresko_windows tresko_display)
tresko_room(tresko_scripts scripts)
tresko_room_links(tresko_scripts tresko_windows tresko_listing tresko_pictures)
# The top: start-up, the main loop, the pointer's dispatch and shutdown.
tresko_room(tresko_shell shell)
tresko_room_links(tresko_shell tresko_scripts)
