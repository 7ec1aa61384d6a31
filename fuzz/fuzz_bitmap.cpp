// libFuzzer entry for the picture loader.
#include <cstddef>
#include <cstdint>

#include "targets/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_targets::FuzzBitmap(data, size); }
