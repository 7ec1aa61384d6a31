// --video where the picture changes everywhere: two seconds of the screen
// saver's random phase (its pixels, drawn as it draws them, 1,667 between
// two pictures: a thirtieth of a second at 50,000 reads a second, so that
// every picture is a frame of the GIF), encoded by the video, beside
// giflib's own cost for the same frames: the same rectangles and rows,
// already laid out, handed to giflib as the video hands them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/native/gif_video.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kPictures = 60;
constexpr int kPixelsBetween = 1667;
constexpr int64_t kBetween = 33334;  // microseconds
constexpr uint8_t kUnchanged = 31;   // the video's transparent colour

struct Saver {
  pc::Frame frame;  // for the palette
  std::vector<std::vector<uint8_t>> pictures;
};

const Saver& SaverPictures() {
  static const Saver saver = [] {
    Saver s;
    testing_support::BootedMachine m(12);
    pc::ClearScreen();
    for (int i = 0; i < kPictures; ++i) {
      for (int k = 0; k < kPixelsBetween; ++k) {
        const float r1 = pc::Random(), r2 = pc::Random(), r3 = pc::Random();
        pc::SetPixel(pc::RoundHalfEven(r1 * 640.0f), pc::RoundHalfEven(r2 * 480.0f), pc::RoundHalfEven(r3 * 15.0f));
      }
      const uint8_t* fb = pc::FrameBuffer();
      s.pictures.emplace_back(fb, fb + kWidth * kHeight);
    }
    s.frame = pc::CurrentFrame();
    s.frame.pixels = nullptr;
    return s;
  }();
  return saver;
}

void BM_VideoOfTheSaver(benchmark::State& state) {
  const Saver& saver = SaverPictures();
  for (auto _ : state) {
    hosts::GifVideo video;
    std::string error;
    if (!video.Open("/dev/null", false, error)) std::abort();
    pc::Frame frame = saver.frame;
    for (int i = 0; i < kPictures; ++i) {
      frame.time = i * kBetween;
      frame.pixels = saver.pictures[static_cast<size_t>(i)].data();
      video.Add(frame);
    }
    if (!video.Close(kPictures * kBetween, error)) std::abort();
  }
  state.counters["frames"] = benchmark::Counter(kPictures, benchmark::Counter::kIsIterationInvariantRate);
}

// The frames as the video writes them: the rectangle that changed, its
// pixels that did not as transparent (the first frame whole).
struct Laid {
  int left = 0, top = 0, width = kWidth, height = kHeight;
  bool transparent = false;
  std::vector<uint8_t> rows;
};

const std::vector<Laid>& LaidOut() {
  static const std::vector<Laid> laid = [] {
    const Saver& saver = SaverPictures();
    std::vector<Laid> out;
    std::vector<uint8_t> shown(kWidth * kHeight, 16);  // the video's black
    for (const std::vector<uint8_t>& picture : saver.pictures) {
      Laid l;
      if (!out.empty()) {
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            if (picture[y * kWidth + x] == shown[y * kWidth + x]) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
          }
        }
        l = Laid{x0, y0, x1 - x0 + 1, y1 - y0 + 1, true, {}};
      }
      for (int y = l.top; y < l.top + l.height; ++y) {
        for (int x = l.left; x < l.left + l.width; ++x) {
          const uint8_t now = picture[y * kWidth + x];
          l.rows.push_back(l.transparent && now == shown[y * kWidth + x] ? kUnchanged : now);
        }
      }
      shown = picture;
      out.push_back(std::move(l));
    }
    return out;
  }();
  return laid;
}

void BM_VideoOfTheSaver_Limit(benchmark::State& state) {
  const std::vector<Laid>& laid = LaidOut();
  const pc::Frame& frame = SaverPictures().frame;
  GifColorType colours[32] = {};
  for (int i = 0; i < 16; ++i) colours[i] = {frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(open("/dev/null", O_WRONLY | O_CLOEXEC), &error);
    ColorMapObject* map = GifMakeMapObject(32, colours);
    if (gif == nullptr || EGifPutScreenDesc(gif, kWidth, kHeight, 8, 16, map) != GIF_OK) std::abort();
    GifFreeMapObject(map);
    for (const Laid& l : laid) {
      GraphicsControlBlock control{};
      control.DisposalMode = DISPOSE_DO_NOT;
      control.DelayTime = 3;
      control.TransparentColor = l.transparent ? kUnchanged : NO_TRANSPARENT_COLOR;
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
          EGifPutImageDesc(gif, l.left, l.top, l.width, l.height, false, nullptr) != GIF_OK) {
        std::abort();
      }
      for (int y = 0; y < l.height; ++y) {
        if (EGifPutLine(gif, const_cast<GifPixelType*>(l.rows.data()) + static_cast<size_t>(y) * l.width, l.width) !=
            GIF_OK) {
          std::abort();
        }
      }
    }
    EGifCloseFile(gif, &error);
  }
  state.counters["frames"] = benchmark::Counter(kPictures, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_VideoOfTheSaver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoOfTheSaver_Limit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
