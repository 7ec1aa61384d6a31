#include "hosts/native/gif_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/event_text.h"
#include "support/gif_frames.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using hosts::GifVideo;
using pc::Frame;
using pc::Rgb;

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

std::array<Rgb, 16> TestPalette() {
  std::array<Rgb, 16> p{};
  for (int i = 0; i < 16; ++i) {
    p[i] = {static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 17), static_cast<uint8_t>(40 + i * 5)};
  }
  return p;
}

uint32_t Colour(const std::array<Rgb, 16>& palette, int index) {
  const Rgb c = palette[index];
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// A picture of one display mode and the frame that presents it.
struct TestPicture {
  int width = 640, height = 480;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 16> palette = TestPalette();
  TestPicture(int w = 640, int h = 480, uint8_t fill = 1)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  Frame At(int64_t time) const {
    Frame f;
    f.time = time;
    f.width = width;
    f.height = height;
    f.pixels = pixels.data();
    f.palette = palette;
    f.textMode = width == 640 && height == 400;
    return f;
  }
};

// TestPicture number k: the plain screen with a square of its own.
TestPicture Numbered(int k) {
  TestPicture p;
  for (int y = 100; y < 110; ++y) {
    for (int x = 0; x < 10; ++x) p.at((k * 10) % 600 + x, y) = static_cast<uint8_t>(2 + k % 13);
  }
  return p;
}

bool FrameShows(const GifMovie& movie, const GifFrame& frame, const TestPicture& picture) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (movie.Pixel(frame, x, y) !=
          Colour(picture.palette, picture.pixels[static_cast<size_t>(y) * picture.width + x])) {
        return false;
      }
    }
  }
  return true;
}

class VideoFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(video.Open(path.string(), drawPointer, error)) << error; }
  GifMovie Finish(int64_t end) {
    EXPECT_TRUE(video.Close(end, error)) << error;
    GifMovie movie;
    EXPECT_TRUE(ReadGif(path, movie, error)) << error;
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 480);
    EXPECT_TRUE(movie.loops);
    return movie;
  }
  ScratchDir dir;
  fs::path path = dir / "video.gif";
  bool drawPointer = false;
  GifVideo video;
  std::string error;
};

// ---- Frames and delays ----

int64_t Refresh60(int k) { return (int64_t{k} * 1000000 + 59) / 60; }

struct DelayCase {
  const char* name;
  std::vector<int64_t> changes;  // microseconds: the picture changes here
  int64_t end;
  std::vector<int> delays;  // expected; empty: only checked for sum and minimum
  int total;
  int step = 1;  // every step-th refresh is presented
};

TEST_F(VideoFile, DelaysComeFromMachineTimeWithTheRemainderCarried) {
  std::vector<int64_t> everyRefresh;
  for (int k = 0; k < 60; ++k) everyRefresh.push_back(Refresh60(k));
  const DelayCase cases[] = {
      {"a still screen", {0}, 10000000, {1000}, 1000},
      // Seen at the refreshes at or after each eighth: 0, 0.1333, 0.25, 0.3833.
      {"eighths of a second", {0, 125000, 250000, 375000}, 500000, {13, 12, 13, 12}, 50},
      {"a change at every 60 Hz refresh", everyRefresh, 1000000, {}, 100},
      {"longer than one GIF delay holds", {0, 700000000}, 701000000, {65535, 4465, 100}, 70100, 600},
      {"a picture that starts late", {3000000, 3500000}, 4000000, {50, 50}, 100},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    GifVideo v;
    const fs::path file = dir / "delays.gif";
    ASSERT_TRUE(v.Open(file.string(), false, error)) << error;
    // Every refresh is presented; the picture only changes at the given times.
    size_t next = 0;
    TestPicture current = Numbered(0);
    for (int k = 0; Refresh60(k) < c.end; k += c.step) {
      const int64_t t = Refresh60(k);
      if (next < c.changes.size() && c.changes[next] <= t) {
        current = Numbered(static_cast<int>(next));
        ++next;
      }
      if (next == 0) continue;  // the display is not on before the first change
      v.Add(current.At(t));
    }
    ASSERT_TRUE(v.Close(c.end, error)) << error;
    GifMovie movie;
    ASSERT_TRUE(ReadGif(file, movie, error)) << error;
    std::vector<int> delays;
    for (const GifFrame& f : movie.frames) delays.push_back(f.delay);
    if (!c.delays.empty()) {
      EXPECT_EQ(delays, c.delays);
    }
    EXPECT_EQ(movie.TotalDelay(), c.total);
    for (int d : delays) EXPECT_GE(d, 2);
    EXPECT_TRUE(FrameShows(movie, movie.frames.back(), Numbered(static_cast<int>(c.changes.size()) - 1)));
  }
}

TEST_F(VideoFile, EveryFrameShowsThePictureOfItsTime) {
  // Changes every refresh for a second: each GIF frame shows the picture of
  // the refresh at its start, or of the one right after it that replaced it.
  for (int k = 0; k < 60; ++k) video.Add(Numbered(k).At(Refresh60(k)));
  const GifMovie movie = Finish(1000000);
  int start = 0;
  for (const GifFrame& f : movie.frames) {
    // The refresh shown: the last one at or before the frame's start.
    int shown = 0;
    while (shown + 1 < 60 && Refresh60(shown + 1) / 10000 <= start) ++shown;
    bool found = false;
    for (int k = shown; k < 60 && k <= shown + 1 && !found; ++k) found = FrameShows(movie, f, Numbered(k));
    EXPECT_TRUE(found) << "frame starting at " << start;
    start += f.delay;
  }
  EXPECT_GE(movie.frames.size(), 30u);  // only pictures shown under 2 hundredths are left out
}

TEST_F(VideoFile, APictureThatComesBackAtOnceLeavesTheScreenAsItWas) {
  video.Add(Numbered(0).At(0));
  video.Add(Numbered(1).At(1000000));
  video.Add(Numbered(0).At(1005000));  // within two hundredths: replaces picture 1
  const GifMovie movie = Finish(2000000);
  ASSERT_EQ(movie.frames.size(), 2u);
  EXPECT_EQ(movie.frames[0].delay, 100);
  EXPECT_EQ(movie.frames[1].delay, 100);
  for (const GifFrame& f : movie.frames) EXPECT_TRUE(FrameShows(movie, f, Numbered(0)));
}

// ---- Display modes and colours ----

TEST_F(VideoFile, EveryModeIsFittedIntoTheScreenOnBlack) {
  struct ModeCase {
    int width, height, scale, left, top;
  };
  const ModeCase modes[] = {{640, 480, 1, 0, 0}, {320, 200, 2, 0, 40}, {640, 400, 1, 0, 40}, {640, 480, 1, 0, 0}};
  int64_t t = 0;
  for (const ModeCase& m : modes) {
    TestPicture p(m.width, m.height);
    for (int y = 0; y < m.height; ++y) {
      for (int x = 0; x < m.width; ++x) p.at(x, y) = static_cast<uint8_t>((x + 3 * y) % 16);
    }
    video.Add(p.At(t));
    t += 1000000;
  }
  const GifMovie movie = Finish(t);
  ASSERT_EQ(movie.frames.size(), std::size(modes));
  for (size_t i = 0; i < std::size(modes); ++i) {
    const ModeCase& m = modes[i];
    const GifFrame& f = movie.frames[i];
    const auto palette = TestPalette();
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {5, 7}, {m.width - 1, m.height - 1}, {100, 37}}) {
      for (int dy = 0; dy < m.scale; ++dy) {
        for (int dx = 0; dx < m.scale; ++dx) {
          EXPECT_EQ(movie.Pixel(f, m.left + x * m.scale + dx, m.top + y * m.scale + dy),
                    Colour(palette, (x + 3 * y) % 16))
              << m.width << "x" << m.height << " at " << x << "," << y;
        }
      }
    }
    if (m.top > 0) {  // the bands above and below, black even after a 640 x 480 picture
      for (int y : {0, m.top - 1, 480 - m.top, 479}) EXPECT_EQ(movie.Pixel(f, 320, y), kBlack) << y;
    }
  }
}

TEST_F(VideoFile, ColoursFollowTheDac) {
  TestPicture p;
  p.at(10, 10) = 3;
  p.at(600, 400) = 3;
  video.Add(p.At(0));
  p.palette[3] = {1, 2, 3};  // only the DAC changes
  video.Add(p.At(1000000));
  p.at(300, 300) = 4;  // then a pixel, with the new colours still set
  video.Add(p.At(2000000));
  const GifMovie movie = Finish(3000000);
  ASSERT_EQ(movie.frames.size(), 3u);
  const uint32_t before = Colour(TestPalette(), 3), after = 0x010203;
  EXPECT_EQ(movie.Pixel(movie.frames[0], 10, 10), before);
  for (int i : {1, 2}) {
    EXPECT_EQ(movie.Pixel(movie.frames[i], 10, 10), after) << i;
    EXPECT_EQ(movie.Pixel(movie.frames[i], 600, 400), after) << i;
    EXPECT_EQ(movie.Pixel(movie.frames[i], 0, 0), Colour(TestPalette(), 1)) << i;
  }
  EXPECT_EQ(movie.Pixel(movie.frames[2], 300, 300), Colour(TestPalette(), 4));
  EXPECT_LT(movie.frames[2].width * movie.frames[2].height, 10);  // only what changed
}

// ---- The pointer ----

struct PointerCase {
  bool drawn;
  bool text;
};

class PointerVideo : public VideoFile, public ::testing::WithParamInterface<PointerCase> {
  void SetUp() override {
    drawPointer = GetParam().drawn;
    VideoFile::SetUp();
  }
};

TEST_P(PointerVideo, DrawnInTheWindowsVideoOnly) {
  const PointerCase c = GetParam();
  TestPicture p(640, c.text ? 400 : 480, 5);
  const int top = c.text ? 40 : 0;
  Frame f = p.At(0);
  f.pointerVisible = true;
  f.pointerX = c.text ? 16 : 100;
  f.pointerY = c.text ? 32 : 50;
  video.Add(f);
  f.time = 1000000;
  f.pointerX += 8;  // only the pointer moves
  video.Add(f);
  f.time = 2000000;
  f.pointerVisible = false;
  video.Add(f);
  const GifMovie movie = Finish(3000000);
  const auto palette = TestPalette();
  if (!c.drawn) {
    ASSERT_EQ(movie.frames.size(), 1u);  // a pointer alone changes nothing
    EXPECT_EQ(movie.Pixel(movie.frames[0], 100, 50 + top), Colour(palette, 5));
    return;
  }
  ASSERT_EQ(movie.frames.size(), 3u);
  if (c.text) {  // the cell under the pointer in inverted colours
    for (auto [x, y] : std::vector<std::pair<int, int>>{{16, 32}, {23, 47}}) {
      EXPECT_EQ(movie.Pixel(movie.frames[0], x, y + top), Colour(palette, 10));
      EXPECT_EQ(movie.Pixel(movie.frames[1], x + 8, y + top), Colour(palette, 10));
    }
    EXPECT_EQ(movie.Pixel(movie.frames[0], 24, 32 + top), Colour(palette, 5));
    EXPECT_EQ(movie.Pixel(movie.frames[1], 16, 32 + top), Colour(palette, 5));
  } else {  // the arrow: black outline, white inside
    EXPECT_EQ(movie.Pixel(movie.frames[0], 100, 50), kBlack);
    EXPECT_EQ(movie.Pixel(movie.frames[0], 101, 52), kWhite);
    EXPECT_EQ(movie.Pixel(movie.frames[0], 102, 52), kBlack);
    EXPECT_EQ(movie.Pixel(movie.frames[0], 103, 52), Colour(palette, 5));
    EXPECT_EQ(movie.Pixel(movie.frames[1], 100, 50), Colour(palette, 5));  // gone from its old place
    EXPECT_EQ(movie.Pixel(movie.frames[1], 109, 52), kWhite);
  }
  for (int y = 0; y < 480; y += 7) {  // hidden again: the picture alone
    ASSERT_EQ(movie.Pixel(movie.frames[2], 110, y), y < top || y >= 480 - top ? kBlack : Colour(palette, 5)) << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, PointerVideo,
                         ::testing::Values(PointerCase{false, false}, PointerCase{true, false},
                                           PointerCase{true, true}),
                         [](const auto& tested) {
                           return std::string(tested.param.drawn ? "Window" : "Headless") +
                                  (tested.param.text ? "TextScreen" : "Graphics");
                         });

// A window's video never waits for its encoder: pictures that come faster
// than it encodes are left out, newest kept, and what is written still shows
// each picture it holds at its own time, in order, to the run's end.
TEST(RealTimeVideo, LeavesPicturesOutRatherThanWait) {
  ScratchDir dir;
  const fs::path file = dir / "fast.gif";
  std::string error;
  GifVideo video;
  ASSERT_TRUE(video.Open(file.string(), false, error, true)) << error;
  constexpr int kPictures = 300;
  constexpr int64_t kApart = 40000;  // each picture a frame of its own, at least two hundredths
  std::vector<TestPicture> pictures;
  for (int k = 0; k < kPictures; ++k) {
    pictures.push_back(Numbered(k));
    // Changes all over, so that each picture takes the encoder a while.
    for (int y = 0; y < 480; y += 2) pictures.back().at((k * 7 + y) % 640, y) = static_cast<uint8_t>(k % 16);
  }
  for (int k = 0; k < kPictures; ++k) video.Add(pictures[static_cast<size_t>(k)].At(k * kApart));
  const int64_t end = kPictures * kApart;
  ASSERT_TRUE(video.Close(end, error)) << error;
  GifMovie movie;
  ASSERT_TRUE(ReadGif(file, movie, error)) << error;
  EXPECT_EQ(movie.frames.size() + video.LeftOut(), static_cast<size_t>(kPictures));
  EXPECT_EQ(movie.TotalDelay(), end / 10000);
  // Each frame is one of the pictures, later ones after earlier ones, shown
  // from its own time; the last one is the last picture.
  int start = 0;
  size_t next = 0;
  for (const GifFrame& frame : movie.frames) {
    while (next < pictures.size() &&
           (next * kApart / 10000 != static_cast<size_t>(start) || !FrameShows(movie, frame, pictures[next]))) {
      ++next;
    }
    ASSERT_LT(next, pictures.size()) << "a frame at " << start << " hundredths shows no picture of its time";
    start += frame.delay;
  }
  EXPECT_EQ(next, pictures.size() - 1);
}

// ---- Failures ----

TEST(GifVideoFailures, AFileThatCannotBeWrittenIsReported) {
  ScratchDir dir;
  std::string error;
  GifVideo missing;
  EXPECT_FALSE(missing.Open((dir / "no" / "such" / "dir.gif").string(), false, error));
  EXPECT_NE(error.find("dir.gif: No such file or directory"), std::string::npos) << error;

  // A full disk shows when the frames are written.
  GifVideo full;
  if (!full.Open("/dev/full", false, error)) GTEST_SKIP() << "no /dev/full: " << error;
  TestPicture p;
  for (int k = 0; k < 30; ++k) full.Add(Numbered(k).At(k * 100000));
  error.clear();
  EXPECT_FALSE(full.Close(4000000, error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
}

}  // namespace

// ---- Whole runs ----

namespace {

TEST(VideoRuns, AHeadlessVideoShowsWhatTheScreenshotsShow) {
  DemoCopy demo;
  const fs::path video = demo.dir / "run.gif";
  // Still moments: the desktop, then an icon's window open.
  const double shots[] = {kDesktopReady + 1.5, kDesktopReady + 7.5};
  std::string events;
  for (double t : shots) events += Shot(t, demo.dir / (std::to_string(t) + ".png"));
  events += Click(kDesktopReady + 2, 600, 200) + Click(kDesktopReady + 3.5, 45, 135) + Key(kDesktopReady + 9, "esc");
  const RunResult r = RunHeadless(demo.root(), events, {"--video", video.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<std::pair<int, std::vector<uint8_t>>> seen;  // the screen at each shot's time
  GifMovie movie;
  std::string error;
  ASSERT_TRUE(ReadGif(video, movie, error, [&](const GifFrame& f, int start) {
    for (double t : shots) {
      const int at = static_cast<int>(t * 100);
      if (start <= at && at < start + f.delay) seen.emplace_back(at, f.rgb);
    }
  })) << error;
  ASSERT_EQ(seen.size(), std::size(shots));
  for (size_t i = 0; i < std::size(shots); ++i) {
    SCOPED_TRACE(shots[i]);
    testing_support::Picture shot;
    ASSERT_TRUE(ReadPng(demo.dir / (std::to_string(shots[i]) + ".png"), shot));
    const int scale = shot.width == 320 ? 2 : 1, top = (480 - shot.height * scale) / 2;
    int differ = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t* want = &shot.palette[shot.at(x, y) * 3];
        const uint8_t* got = &seen[i].second[(static_cast<size_t>(top + y * scale) * 640 + x * scale) * 3];
        differ += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
      }
    }
    EXPECT_EQ(differ, 0);
  }
  // The frames add up to the run: from the first refresh to the end.
  const double end = r.TimeOf("exit 0");
  EXPECT_NEAR(movie.TotalDelay(), end * 100, 2);
}

TEST(VideoRuns, TheReadmesTourRunsToItsEndAndStaysSmall) {
  DemoCopy demo;
  const fs::path video = demo.dir / "tour.gif";
  const RunResult r = RunHeadless(demo.root(), ReadFile(fs::path(TRESKO_SOURCE_DIR) / "docs" / "tour-events.txt"),
                                  {"--video", video.string(), "--max-time", "80"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.Whats().back(), "exit 0");
  EXPECT_LT(fs::file_size(video), 300u * 1024);  // small enough for the README
  GifMovie movie;
  std::string error;
  ASSERT_TRUE(ReadGif(video, movie, error, [](const GifFrame&, int) {})) << error;
  EXPECT_GT(movie.frames.size(), 50u);
  EXPECT_NEAR(movie.TotalDelay(), r.TimeOf("exit 0") * 100, 2);
}

TEST(VideoRuns, AVideoThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  DemoCopy demo;
  const RunResult r =
      RunHeadless(demo.root(), Key(kDesktopReady + 11, "esc"), {"--video", (demo.dir / "no" / "v.gif").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tresko: cannot write the video "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("v.gif: No such file or directory"), std::string::npos) << r.err;
  EXPECT_TRUE(r.traceLines.empty());
}

}  // namespace
