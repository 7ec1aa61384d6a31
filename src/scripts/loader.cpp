#include "scripts/loader.h"

namespace tresko {

void LoadProgram(const std::string&, LoadFailure) {}

}  // namespace tresko
