# Turns the raw font files into a C++ source: cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_fonts.cmake
function(emit_table file symbol out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  set(${out_var} "extern const uint8_t ${symbol}[${bytes}] = {${body}};\n" PARENT_SCOPE)
endfunction()

emit_table("${SOURCE_DIR}/data/fonts/pc8x8.bin" GlyphTable small)
emit_table("${SOURCE_DIR}/data/fonts/vga8x16.bin" VgaFont8x16 large)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from data/fonts by cmake/embed_fonts.cmake; do not edit.\n"
  "#include \"pc/machine/font.h\"\n\nnamespace pc {\n\n${small}\n${large}\n}  // namespace pc\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
