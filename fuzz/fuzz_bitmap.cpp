// libFuzzer entry for the picture loader.
#include <cstddef>
#include <cstdint>

#include "targets/bitmap.h"

// Freed memory is held back to catch late uses; a smaller hold keeps the
// memory limit about what the loader itself takes.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_targets::FuzzBitmap(data, size); }
