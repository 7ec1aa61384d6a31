/*
 * Compares pictures and screen copies pixel by pixel, by colour index, and reports the outcome as
 * a GoogleTest result. Pictures and raw screens are first wrapped in a View; Scan then walks an
 * area of the actual one and asks a function for the colour expected at each point. Judge turns
 * the differences into a message and writes both pictures out, while the golden comparison scans
 * by itself and keeps only the actual crop. Views borrow their pixels, so the picture or vector
 * behind one must outlive it.
 */
#include "support/pictures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "pc/machine/host.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// A picture as the comparison sees it, whatever holds its pixels.
struct View {
  int width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  std::array<pc::Rgb, 16> palette{};
  // Does no bounds check; callers ask Holds first or stay within the picture's size.
  int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// No pixel there: of the expected picture, or of the actual one.
constexpr int kNoPixel = -2;

// The sixteen colours of the display's default palette, for copies of the
// screen taken when no machine is there to say what it shows.
std::array<pc::Rgb, 16> DefaultPalette() {
  std::array<pc::Rgb, 16> p{};
  for (int i = 0; i < 16; ++i) {
    // Bit 3 adds 85 to all three parts, and bits 2, 1 and 0 add 170 to red, green and blue: colour
    // 12 is 8 + 4, so (255, 85, 85).
    const uint8_t high = i & 8 ? 85 : 0, low = 170;
    p[i] = {static_cast<uint8_t>(high + (i & 4 ? low : 0)), static_cast<uint8_t>(high + (i & 2 ? low : 0)),
            static_cast<uint8_t>(high + (i & 1 ? low : 0))};
  }
  // The rule above would make colour 6 a dark yellow (170, 170, 0); the display shows brown.
  p[6] = {170, 85, 0};
  return p;
}

View ViewOf(const Picture& p) {
  View v{p.width, p.height, p.pixels.data(), DefaultPalette()};
  // Only whole triples of the picture's own palette replace defaults: 6 bytes set colours 0 and 1
  // and leave the other fourteen.
  for (size_t i = 0; i < 16 && 3 * i + 2 < p.palette.size(); ++i) {
    v.palette[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
  }
  return v;
}

// Takes its size from the current mode, not from the vector, so the vector's length must be
// checked before a pixel is read.
View ViewOfScreen(const std::vector<uint8_t>& screen) {
  View v{pc::ScreenWidth(), pc::ScreenHeight(), screen.data(), DefaultPalette()};
  if (pc::AttachedHost() != nullptr) v.palette = pc::ShownPalette();
  return v;
}

// The first pixel and the box mean something only when count is above 0. The box includes both its
// corners, in the actual picture's coordinates.
struct Difference {
  long count = 0, compared = 0;
  int firstX = 0, firstY = 0, firstActual = 0, firstExpected = 0;
  Rect box{};
};

// Compares `area` of `actual` with `expected(x, y)`, leaving out the ignored
// parts and the pixels whose expected colour is -1.
template <typename Expected>
Difference Scan(const View& actual, Rect area, const std::vector<Rect>& ignored, Expected&& expected) {
  Difference d;
  // Both corners belong to the area. Going row by row makes the first difference the topmost one,
  // and the leftmost in its row.
  for (int y = area.y1; y <= area.y2; ++y) {
    for (int x = area.x1; x <= area.x2; ++x) {
      if (std::any_of(ignored.begin(), ignored.end(), [&](const Rect& r) { return r.Contains(x, y); })) continue;
      const int want = expected(x, y);
      if (want == -1) continue;
      ++d.compared;
      // A point outside the actual picture is still compared: it differs from any colour, but
      // matches when the expected picture has no pixel there either.
      const int got = actual.Holds(x, y) ? actual.at(x, y) : kNoPixel;
      if (got == want) continue;
      // The first difference starts the box as a single pixel and later ones stretch it: (5, 2)
      // and then (3, 4) give (3, 2)-(5, 4).
      if (d.count++ == 0) {
        d.firstX = x, d.firstY = y, d.firstActual = got, d.firstExpected = want;
        d.box = {x, y, x, y};
      }
      d.box = {std::min(d.box.x1, x), std::min(d.box.y1, y), std::max(d.box.x2, x), std::max(d.box.y2, y)};
    }
  }
  return d;
}

std::string Colour(int value) { return value == kNoPixel ? "nothing" : std::to_string(value); }

std::string Describe(const Difference& d) {
  std::ostringstream out;
  out << d.count << " of " << d.compared << " pixels differ; the first, at (" << d.firstX << ", " << d.firstY
      << "), is " << Colour(d.firstActual) << ", not " << Colour(d.firstExpected) << "; all lie within (" << d.box.x1
      << ", " << d.box.y1 << ")-(" << d.box.x2 << ", " << d.box.y2 << ")";
  return out.str();
}

fs::path OutputDirectory() {
  const char* chosen = std::getenv("TRESKO_TEST_OUTPUT");
  // An empty variable counts as unset, and the directory built in is used.
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(TRESKO_TEST_OUTPUT_DIR);
}

// The running test's name as a file name: Suite.Test, each '/' a '_'.
std::string TestFileName() {
  // Null when no test is running, for example when a helper is called from a plain main.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? "outside-a-test" : std::string(test->test_suite_name()) + "." + test->name();
  // Names of parameterised tests contain slashes, which a path would take for directories:
  // Fast/Draw.Clip/3 becomes Fast_Draw.Clip_3.
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// Numbers the written pictures of the whole run, so that no failure's
// pictures replace another's.
int NextFailure() {
  static int failures = 0;
  return ++failures;
}

// The comparison of `actual` with `expected(x, y)` as a test result; on a
// mismatch both pictures are written to the test output directory, the
// expected one showing the actual pixels wherever nothing is expected.
template <typename Expected>
::testing::AssertionResult Judge(const View& actual, const Comparison& how, Expected&& expected) {
  const Rect area = how.area.value_or(Rect{0, 0, actual.width - 1, actual.height - 1});
  const Difference d = Scan(actual, area, how.ignored, expected);
  if (d.count == 0) return ::testing::AssertionSuccess();
  std::vector<uint8_t> got(actual.pixels, actual.pixels + static_cast<size_t>(actual.width) * actual.height);
  std::vector<uint8_t> want = got;
  // The area may reach past the picture. Scan counts such points, but there is no pixel to write
  // for them, so this loop is cut to the edges.
  for (int y = std::max(area.y1, 0); y <= std::min(area.y2, actual.height - 1); ++y) {
    for (int x = std::max(area.x1, 0); x <= std::min(area.x2, actual.width - 1); ++x) {
      if (std::any_of(how.ignored.begin(), how.ignored.end(), [&](const Rect& r) { return r.Contains(x, y); })) {
        continue;
      }
      const int value = expected(x, y);
      // Negative answers, both -1 and kNoPixel, leave the actual pixel in place. Values above 255
      // are held at 255, since a plain cast would turn 256 into 0.
      if (value >= 0) want[static_cast<size_t>(y) * actual.width + x] = static_cast<uint8_t>(std::min(value, 255));
    }
  }
  const fs::path stem = OutputDirectory() / (TestFileName() + "-" + std::to_string(NextFailure()));
  const fs::path actualFile = stem.string() + "-actual.png", expectedFile = stem.string() + "-expected.png";
  std::string error;
  ::testing::AssertionResult result = ::testing::AssertionFailure() << Describe(d);
  // The second picture is tried only after the first was written. A failed write changes the
  // message, not the verdict.
  if (WritePicture(actualFile, actual.width, actual.height, got, actual.palette, error) &&
      WritePicture(expectedFile, actual.width, actual.height, want, actual.palette, error)) {
    result << "; the pictures: " << actualFile.string() << " and " << expectedFile.string();
  } else {
    result << "; the pictures could not be written: " << error;
  }
  return result;
}

// The expected picture's pixel for (x, y) of the actual one.
auto Shifted(const View& expected, const Comparison& how) {
  // Holds both arguments by reference, so they must live until the comparison is done.
  return [&expected, &how](int x, int y) {
    const int ex = x + how.dx, ey = y + how.dy;
    return expected.Holds(ex, ey) ? expected.at(ex, ey) : kNoPixel;
  };
}

::testing::AssertionResult SameView(const View& expected, const View& actual, const Comparison& how) {
  const bool whole = !how.area && how.ignored.empty() && how.dx == 0 && how.dy == 0;
  // Sizes must agree only for a comparison of everything; with an area, ignored parts or a shift,
  // the two pictures may differ in size.
  if (whole && (expected.width != actual.width || expected.height != actual.height)) {
    return ::testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height << ", not "
                                         << expected.width << " x " << expected.height;
  }
  // A quick answer for the usual case of equal pixels. Any difference goes on to Judge, which
  // finds where it is.
  if (whole && std::memcmp(expected.pixels, actual.pixels, static_cast<size_t>(actual.width) * actual.height) == 0) {
    return ::testing::AssertionSuccess();
  }
  return Judge(actual, how, Shifted(expected, how));
}

}  // namespace

Picture ReadShot(const fs::path& file) {
  Picture p;
  if (!ReadPng(file, p)) {
    // The failure is recorded without stopping the test, so a picture of ordinary size is returned
    // for the code that goes on to read it. Its value 255 lies outside the sixteen colours.
    ADD_FAILURE() << "no screenshot " << file;
    p.width = 640;
    p.height = 480;
    p.pixels.assign(640 * 480, 255);
    p.palette.clear();
  }
  return p;
}

::testing::AssertionResult SamePicture(const Picture& expected, const Picture& actual, const Comparison& how) {
  return SameView(ViewOf(expected), ViewOf(actual), how);
}

::testing::AssertionResult SameScreen(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                      const Comparison& how) {
  const View e = ViewOfScreen(expected), a = ViewOfScreen(actual);
  const size_t size = static_cast<size_t>(a.width) * a.height;
  // Both copies must fit the current mode, or the comparison would read past the end of the
  // shorter one.
  if (expected.size() != size || actual.size() != size) {
    return ::testing::AssertionFailure() << "screen copies of " << actual.size() << " and " << expected.size()
                                         << " pixels, not " << size;
  }
  return SameView(e, a, how);
}

::testing::AssertionResult ScreenIs(const std::vector<uint8_t>& expected, const Comparison& how) {
  const uint8_t* fb = pc::FrameBuffer();
  // A copy taken now, so later drawing does not affect what is compared.
  const std::vector<uint8_t> now(fb, fb + static_cast<size_t>(pc::ScreenWidth()) * pc::ScreenHeight());
  return SameScreen(expected, now, how);
}

::testing::AssertionResult PictureShows(const Picture& actual, Rect area,
                                        const std::function<int(int x, int y)>& expected) {
  // The function may return -1 for points that do not matter.
  return Judge(ViewOf(actual), Comparison{area, {}, 0, 0}, expected);
}

::testing::AssertionResult AreaIs(const Picture& actual, Rect area, int colour) {
  return Judge(ViewOf(actual), Comparison{area, {}, 0, 0}, [colour](int, int) { return colour; });
}

long DifferentPixels(const Picture& expected, const Picture& actual, const Comparison& how) {
  const View e = ViewOf(expected), a = ViewOf(actual);
  // Gives the count alone: no message, no pictures written and no check that the sizes agree.
  // Where the expected picture has no pixel, an actual one counts as different.
  return Scan(a, how.area.value_or(Rect{0, 0, a.width - 1, a.height - 1}), how.ignored, Shifted(e, how)).count;
}

long DifferentPixels(const Picture& actual, Rect area, const std::function<int(int x, int y)>& expected) {
  return Scan(ViewOf(actual), area, {}, expected).count;
}

::testing::AssertionResult MatchesGolden(const Picture& screenshot, Rect crop, const std::string& name) {
  const fs::path golden = fs::path(TRESKO_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  const fs::path written = golden.parent_path() / (name + "-ACTUAL.png");
  const View shot = ViewOf(screenshot);
  // With both corners inside and in order, the whole crop is inside, so the copying below needs no
  // checks. Inverted crops are refused here too.
  if (!shot.Holds(crop.x1, crop.y1) || !shot.Holds(crop.x2, crop.y2) || crop.x2 < crop.x1 || crop.y2 < crop.y1) {
    return ::testing::AssertionFailure() << "the crop lies outside the " << shot.width << " x " << shot.height
                                         << " screenshot";
  }
  // Both edges belong to the crop: columns 10 to 19 are 10 wide.
  const int width = crop.x2 - crop.x1 + 1, height = crop.y2 - crop.y1 + 1;
  std::vector<uint8_t> part;
  for (int y = crop.y1; y <= crop.y2; ++y) {
    for (int x = crop.x1; x <= crop.x2; ++x) part.push_back(screenshot.at(x, y));
  }
  std::string error;
  const char* update = std::getenv("TRESKO_UPDATE_GOLDEN");
  // Unset, empty or "0" means compare. Anything else replaces the golden picture with this crop
  // and passes without comparing.
  if (update != nullptr && *update != '\0' && std::string(update) != "0") {
    if (!WritePicture(golden, width, height, part, shot.palette, error)) {
      return ::testing::AssertionFailure() << "cannot write " << golden.string() << ": " << error;
    }
    std::fprintf(stderr, "wrote the golden picture %s\n", golden.c_str());
    return ::testing::AssertionSuccess();
  }
  // Run only on the failing paths below, so a match writes no file.
  auto keep = [&] {
    return WritePicture(written, width, height, part, shot.palette, error)
               ? "the actual picture: " + written.string()
               : "the actual picture could not be written: " + error;
  };
  Picture want;
  if (!ReadPng(golden, want)) return ::testing::AssertionFailure() << "no golden picture " << golden << "; " << keep();
  if (want.width != width || want.height != height) {
    return ::testing::AssertionFailure() << "the golden picture is " << want.width << " x " << want.height
                                         << ", the crop " << width << " x " << height << "; " << keep();
  }
  const View expected = ViewOf(want);
  // The scan runs in screen coordinates and the shift leads back into the golden picture: with a
  // crop from (100, 50), screen pixel (103, 52) is compared with golden pixel (3, 2).
  const Comparison how{crop, {}, -crop.x1, -crop.y1};
  const Difference d = Scan(shot, crop, {}, Shifted(expected, how));
  if (d.count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(d) << " (screen coordinates); golden picture " << golden.string()
                                       << ", " << keep();
}

::testing::AssertionResult MatchesGolden(const Picture& screenshot, const std::string& name) {
  // The crop's corners are inclusive, hence the last column and row rather than the width and
  // height.
  return MatchesGolden(screenshot, {0, 0, screenshot.width - 1, screenshot.height - 1}, name);
}

}  // namespace testing_support
