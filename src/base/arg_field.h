// Fields of a line, separated by blanks and commas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Field `fieldNumber` (from 1); the last field when there are fewer; the
// empty text when there is none or the number is below 1.
std::string ArgField(std::string_view sourceLine, int16_t fieldNumber);

// Every field of the line, field 1 first: what ArgField gives for 1 to the
// number of fields. For readers that want them all at once.
std::vector<std::string> Fields(std::string_view sourceLine);

}  // namespace shell
