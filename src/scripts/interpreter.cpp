#include "scripts/interpreter.h"

namespace tresko {

void StepProgram() {}

}  // namespace tresko
