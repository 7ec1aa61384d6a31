/*
 * Draws nothing and finds no icon at any point.
 */
#include "shell/desktop.h"

namespace tresko {

void DrawDesktop() {}
int16_t IconAt(int16_t, int16_t) { return 0; }

}  // namespace tresko
