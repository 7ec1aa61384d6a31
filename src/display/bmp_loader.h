// Pictures: uncompressed BMP files and icon files of 4, 8 and 24 bits, drawn
// pixel by pixel at their own size with the top-left corner at (x, y).
#pragma once

#include <cstdint>
#include <string>

namespace tresko {

void LoadBitmap(int16_t x, int16_t y, const std::string& file);

}  // namespace tresko
