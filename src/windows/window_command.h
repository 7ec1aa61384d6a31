// Opening and closing windows over saved backgrounds. Each window slot owns
// two image files in tmp: its background ("back") and its picture ("front").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tresko {

// "open", "lclick" or "close", compared exactly; any other word only hides
// and shows the pointer.
void WindowCommand(std::string_view action, int16_t kind, int16_t x, int16_t y, int16_t width, int16_t height,
                   const std::string& title);

// CurrentPath + "\tmp\back" / "\tmp\front" + the decimal text of the slot.
std::string BackFile(int16_t slot);
std::string FrontFile(int16_t slot);

}  // namespace tresko
