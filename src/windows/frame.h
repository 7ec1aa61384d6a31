// Window frames: a bevelled frame, a sunken yellow title bar with the title,
// and for a text window a black client area and the text cursor.
#pragma once

#include <cstdint>
#include <string>

namespace tresko {

void DrawWindowFrame(int16_t slot, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour,
                     const std::string& title, int16_t kind);

}  // namespace tresko
