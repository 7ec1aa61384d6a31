#include "pc/machine/plain_way.h"

#include <cstdlib>
#include <string_view>

namespace pc {
namespace {

bool& Plain() {
  static bool plain = [] {
#ifdef TRESKO_PLAIN_PAGE
    return true;  // a page built for the plain way
#else
    const char* set = std::getenv("TRESKO_PLAIN_WAY");
    return set != nullptr && *set != '\0' && std::string_view(set) != "0";
#endif
  }();
  return plain;
}

}  // namespace

bool PlainWay() { return Plain(); }

void SetPlainWay(bool plain) { Plain() = plain; }

}  // namespace pc
