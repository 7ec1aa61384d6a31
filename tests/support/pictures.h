// Pictures in tests: screenshots read back, copies of the screen, and the
// one comparison of a picture with what it should show. A failed
// comparison says how many pixels differ, where the first one is (in
// screen coordinates) and the box that holds them all, and writes the
// actual picture beside the expected one as PNG files, so that the two can
// be looked at side by side: in the test output directory
// (TRESKO_TEST_OUTPUT, by default build/test/test-output), or for a golden
// picture beside it in tests/golden.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine/host.h"

namespace testing_support {

// An indexed picture read back from a PNG screenshot.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // r, g, b per entry
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool ReadPng(const std::filesystem::path& path, Picture& picture);
// Writes a picture as an indexed PNG; values above 15 are written as 15.
// The golden pictures, and a failed comparison's. Where no PNG library is
// linked (the PC's own tests) neither function reads or writes a file.
bool WritePicture(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& pixels,
                  const std::array<pc::Rgb, 16>& palette, std::string& error);

// A screenshot taken during a run. One that cannot be read is a test
// failure and reads as a 640 x 480 picture of colour 255, which no screen
// shows, so that the checks after it fail rather than read past its end.
Picture ReadShot(const std::filesystem::path& file);

// A rectangle in screen coordinates, both corners included.
struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The band of the 640 x 480 desktop where the main loop writes the status
// line (the pointer's position and the passes per second): it differs
// between runs that are otherwise alike.
inline constexpr Rect kStatusLine{240, 388, 420, 400};

// What of the two pictures is compared.
struct Comparison {
  std::optional<Rect> area;   // only this part of the actual picture; all of it when empty
  std::vector<Rect> ignored;  // parts left out, such as kStatusLine
  int dx = 0, dy = 0;         // the expected pixel for (x, y) is the expected picture's (x + dx, y + dy)
};

// Only `area` of the actual picture, against the same part of the expected
// one or the part (dx, dy) away.
inline Comparison Within(Rect area, int dx = 0, int dy = 0) { return {area, {}, dx, dy}; }
// All of the pictures but `parts`.
inline Comparison AllBut(std::vector<Rect> parts) { return {std::nullopt, std::move(parts), 0, 0}; }
// Two desktops compared everywhere but on the status line.
inline const Comparison kAllButTheStatusLine = AllBut({kStatusLine});

// Whether `actual` shows `expected`, pixel for pixel.
::testing::AssertionResult SamePicture(const Picture& expected, const Picture& actual, const Comparison& how = {});
// The same for two copies of the screen in the current display mode.
::testing::AssertionResult SameScreen(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                      const Comparison& how = {});
// Whether the screen shows `expected` now.
::testing::AssertionResult ScreenIs(const std::vector<uint8_t>& expected, const Comparison& how = {});

// Whether every pixel of `area` has the colour `expected` gives for it; a
// negative colour leaves that pixel out.
::testing::AssertionResult PictureShows(const Picture& actual, Rect area,
                                        const std::function<int(int x, int y)>& expected);
::testing::AssertionResult AreaIs(const Picture& actual, Rect area, int colour);

// How many pixels differ, for a test that expects a change or accepts
// either of two pictures; it writes nothing.
long DifferentPixels(const Picture& expected, const Picture& actual, const Comparison& how = {});
long DifferentPixels(const Picture& actual, Rect area, const std::function<int(int x, int y)>& expected);

// A golden picture, tests/golden/NAME.png, compared with the part `crop` of
// a screenshot; a mismatch writes that part beside it as NAME-ACTUAL.png.
// To make the golden pictures anew (after a change meant to alter them),
// run the tests with TRESKO_UPDATE_GOLDEN=1 in the environment: each call
// then writes its crop as NAME.png and passes.
::testing::AssertionResult MatchesGolden(const Picture& screenshot, Rect crop, const std::string& name);
// The whole screenshot.
::testing::AssertionResult MatchesGolden(const Picture& screenshot, const std::string& name);

}  // namespace testing_support
