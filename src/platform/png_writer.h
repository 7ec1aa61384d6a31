// Screenshots: 8-bit indexed PNG files whose pixel values are the colour
// indexes and whose palette holds the colours the display shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host.h"

namespace platform {

// Returns false and says why in `error` when the file cannot be written.
bool WriteIndexedPng(const std::string& hostPath, const Frame& frame, std::string& error);

}  // namespace platform
