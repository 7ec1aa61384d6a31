#include "base/arg_field.h"

#include <algorithm>

namespace shell {

namespace {

bool Separates(char c) { return c == ' ' || c == ','; }

}  // namespace

// The line is read where it lies: the desktop asks for every icon's label
// each time it draws.
std::string ArgField(std::string_view sourceLine, int16_t fieldNumber) {
  if (fieldNumber < 1) return {};
  std::string_view field;
  const size_t size = sourceLine.size();
  size_t at = 0;
  // A 16-bit counter would wrap after field 32767 and run on to the last field.
  for (int k = 1; k <= fieldNumber; ++k) {
    while (at < size && Separates(sourceLine[at])) ++at;
    if (at == size) break;  // fewer fields: the last one found
    const size_t start = at;
    while (at < size && !Separates(sourceLine[at])) ++at;
    field = sourceLine.substr(start, at - start);
  }
  return std::string(field);
}

std::vector<std::string> Fields(std::string_view sourceLine) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < sourceLine.size()) {
    const size_t start = sourceLine.find_first_not_of(" ,", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(sourceLine.find_first_of(" ,", start), sourceLine.size());
    fields.emplace_back(sourceLine.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace shell
