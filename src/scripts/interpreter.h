// The statement interpreter: one line of the current program per call.
#pragma once

namespace tresko {

void StepProgram();

}  // namespace tresko
