// libFuzzer entry: see targets/listing.h.
#include <cstddef>
#include <cstdint>

#include "targets/listing.h"

// Returns 0 for a listing refused as past its end; other errors abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzListing(data, size);
}
