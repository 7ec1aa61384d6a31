#include "windows/stacking.h"

namespace tresko {

void BringToFront() {}

}  // namespace tresko
