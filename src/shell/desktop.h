// The desktop: one icon and label per entry of DesktopList.
#pragma once

#include <cstdint>

namespace tresko {

void DrawDesktop();

// The entry (1 to desktopCount) whose icon rectangle holds the point, or 0.
int16_t IconAt(int16_t pointerX, int16_t pointerY);

}  // namespace tresko
