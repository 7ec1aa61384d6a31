// Blanks off both ends of a text. Which characters count as blanks is the
// caller's: the PC's command line and a script's fields know only the
// space, the event files the tab too.
#pragma once

#include <string_view>

namespace pc {

inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kSpaceOrTab = " \t";

// A view into `text`: valid as long as the text it trims.
inline std::string_view Trim(std::string_view text, std::string_view blanks = kSpace) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace pc
