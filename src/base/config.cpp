#include "base/config.h"

#include "pc/machine/numbers.h"

namespace tresko {

bool IsConfigComment(std::string_view line) { return !line.empty() && line[0] == '\''; }

int16_t DisplayModeOf(std::string_view entry) { return platform::ToInt16(platform::NumericValue(entry)); }

}  // namespace tresko
