// Fields of a line, separated by blanks and commas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tresko {

// Field `fieldNumber` (from 1); the last field when there are fewer; the
// empty text when there is none or the number is below 1.
std::string ArgField(std::string_view sourceLine, int16_t fieldNumber);

}  // namespace tresko
