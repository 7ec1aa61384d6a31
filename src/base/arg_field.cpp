#include "base/arg_field.h"

#include <algorithm>

#include "pc/trim.h"

namespace tresko {

std::string ArgField(std::string_view sourceLine, int16_t fieldNumber) {
  std::string work(sourceLine);
  std::replace(work.begin(), work.end(), ',', ' ');
  // Only the blank is trimmed.
  std::string_view rest = platform::Trim(work, platform::kSpace);
  std::string_view t;
  size_t p = std::string_view::npos;
  if (fieldNumber < 1) return {};
  // A 16-bit counter would wrap after field 32767 and run on to the last field.
  for (int k = 1; k <= fieldNumber; ++k) {
    t = platform::Trim(rest, platform::kSpace);
    p = t.find(' ');
    if (p == std::string_view::npos) return std::string(t);
    if (k < fieldNumber) rest = t.substr(p);
  }
  return std::string(t.substr(0, p));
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

}  // namespace tresko
