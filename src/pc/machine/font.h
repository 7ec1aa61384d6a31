// The character sets of the emulated PC. Generated at build time from the
// raw font files in data/fonts.
#pragma once

#include <cstdint>

namespace pc {

// The system ROM's 8 x 8 set for codes 0..127 (the BIOS table at F000:FA6E):
// 8 bytes a glyph, top row first, bit 7 the leftmost pixel.
extern const uint8_t GlyphTable[128 * 8];

// The VGA's 8 x 16 set for codes 0..255, the same layout with 16 rows.
extern const uint8_t VgaFont8x16[256 * 16];

}  // namespace pc
