// libFuzzer entry for scripts: see targets/script.h.
#include <cstddef>
#include <cstdint>

#include "targets/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzScript(data, size);
}
