// libFuzzer entry: see targets/icon.h.
#include <cstddef>
#include <cstdint>

#include "targets/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzIcon(data, size);
}
