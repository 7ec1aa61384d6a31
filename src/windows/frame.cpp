/*
 * Takes a window frame's arguments and returns at once, drawing nothing.
 */
#include "windows/frame.h"

namespace tresko {

void DrawWindowFrame(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, const std::string&, int16_t) {}

}  // namespace tresko
