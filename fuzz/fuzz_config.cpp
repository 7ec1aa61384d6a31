// libFuzzer entry: see targets/config.h.
#include <cstddef>
#include <cstdint>

#include "targets/config.h"

// Whatever the bytes, it returns 0; an unexpected exit status aborts instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzConfig(data, size);
}
