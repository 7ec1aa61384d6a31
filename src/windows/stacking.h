// Focus and stacking: the focused window exchanged with the top slot.
#pragma once

namespace tresko {

void BringToFront();

}  // namespace tresko
