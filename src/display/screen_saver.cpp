#include "display/screen_saver.h"

namespace tresko {

void RunScreenSaver() {}

}  // namespace tresko
