#include "display/bmp_loader.h"

namespace tresko {

void LoadBitmap(int16_t, int16_t, const std::string&) {}

}  // namespace tresko
