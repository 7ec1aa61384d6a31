/*
 * Stateless helpers that judge one configuration line; an empty one is no comment.
 */
#include "base/config.h"

#include "pc/machine/numbers.h"

namespace shell {

bool IsConfigComment(std::string_view line) { return !line.empty() && line[0] == '\''; }

int16_t DisplayModeOf(std::string_view entry) { return pc::ToInt16(pc::NumericValue(entry)); }

}  // namespace shell
