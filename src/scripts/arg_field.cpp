/*
 * Returns the empty text whatever the line and field number, reading neither.
 */
#include "scripts/arg_field.h"

namespace tresko {

std::string ArgField(std::string_view, int16_t) { return {}; }

}  // namespace tresko
