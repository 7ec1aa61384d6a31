// Animated GIF files read back for tests: every frame as the screen shows it
// once that frame is drawn over the ones before, in RGB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct GifFrame {
  int delay = 0;  // hundredths of a second
  int left = 0, top = 0, width = 0, height = 0;  // the rectangle the frame drew
  std::vector<uint8_t> rgb;  // the whole screen after this frame, r, g, b per pixel (no visitor)
  uint32_t at(int x, int y, int screenWidth) const {
    const size_t i = (static_cast<size_t>(y) * screenWidth + x) * 3;
    return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
  }
};

struct GifMovie {
  int width = 0, height = 0;
  bool loops = false;  // the application block that repeats it for ever
  std::vector<GifFrame> frames;
  int TotalDelay() const;
  // The frame on the screen `hundredths` after the start.
  const GifFrame& At(int hundredths) const;
  uint32_t Pixel(const GifFrame& frame, int x, int y) const { return frame.at(x, y, width); }
};

// Each frame with its screen and its start in hundredths; a movie read with
// one keeps no screens of its own, so long videos stay small in memory.
using GifVisitor = std::function<void(const GifFrame& frame, int start)>;

// False, with the reason in `error`, when the file is no GIF giflib reads or
// uses a disposal other than leaving the picture in place.
bool ReadGif(const std::filesystem::path& path, GifMovie& movie, std::string& error, const GifVisitor& each = {});

}  // namespace testing_support
