// libFuzzer entry: see targets/image_file.h.
#include <cstddef>
#include <cstdint>

#include "targets/image_file.h"

// An empty input returns at once, since it lacks the setting byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzImageFile(data, size);
}
