// Screenshots: 8-bit indexed PNG files whose pixel values are the colour
// indexes and whose palette holds the colours the display shows.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/machine/host.h"

namespace hosts {

// Returns false and says why in `error` when the file cannot be written.
// The second form writes to a file already open for writing (closed here),
// `name` for `error`. Called by the headless host for its shots and by the
// command line for --screenshot after the run.
bool WriteIndexedPng(const std::string& hostPath, const pc::Frame& frame, std::string& error);
bool WriteIndexedPng(std::FILE* file, const std::string& name, const pc::Frame& frame, std::string& error);

// An 8-bit RGB picture, `rgb` holding width * height triples, rows top down,
// to a file already open for writing (closed here). `name` is for `error`.
// Called by the window host for its captures.
bool WriteRgbPng(std::FILE* file, const std::string& name, int width, int height, const uint8_t* rgb,
                 std::string& error);

}  // namespace hosts
