// Opening and closing windows over saved backgrounds. Each window slot owns
// two image files in tmp (BackFile and FrontFile in shell/paths.h): its
// background and its picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tresko {

// "open", "lclick" or "close", compared exactly; any other word only hides
// and shows the pointer.
void WindowCommand(std::string_view action, int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height,
                   const std::string& title);

}  // namespace tresko
