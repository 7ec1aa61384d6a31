#include "windows/dispatch.h"

namespace tresko {

void HandleClick(int16_t, int16_t, int16_t) {}

}  // namespace tresko
