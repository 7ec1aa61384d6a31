#include "windows/window_command.h"

#include "platform/numbers.h"
#include "shell/paths.h"

namespace tresko {

std::string BackFile(int16_t slot) { return CurrentPath() + "\\tmp\\back" + platform::DecimalText(slot); }
std::string FrontFile(int16_t slot) { return CurrentPath() + "\\tmp\\front" + platform::DecimalText(slot); }

void WindowCommand(std::string_view, int16_t, int16_t, int16_t, int16_t, int16_t, const std::string&) {}

}  // namespace tresko
