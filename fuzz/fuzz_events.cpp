// libFuzzer entry: see targets/events.h.
#include <cstddef>
#include <cstdint>

#include "targets/events.h"

// An empty input counts too: it is parsed as an empty event file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_targets::FuzzEvents(data, size);
}
