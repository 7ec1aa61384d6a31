/*
 * Reports an empty listing: the count becomes 0, the table stays untouched.
 */
#include "files/dir_lister.h"

namespace tresko {

void ListDirectory(const std::string&, ListingTable&, const std::string&, int16_t, int16_t& count) { count = 0; }

}  // namespace tresko
