// libFuzzer entry: see targets/picture.h.
#include <cstddef>
#include <cstdint>

#include "targets/picture.h"

// Called repeatedly in one process, so static state carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzPicture(data, size);
}
