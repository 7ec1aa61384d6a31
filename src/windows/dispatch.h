// Pointer-button presses: icons, raising, dragging, closing.
#pragma once

#include <cstdint>

namespace tresko {

void HandleClick(int16_t mouseX, int16_t mouseY, int16_t mouseButtons);

}  // namespace tresko
