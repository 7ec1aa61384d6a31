#include "pictures/shell_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pc/machine/video.h"

namespace shell {

namespace {

using Colour = std::array<float, 3>;

// The size made: the one asked, the other side in proportion when only one
// is given, the picture's own when neither is.
void SizeOf(const RgbaImage& image, const ShellPictureOptions& o, int64_t& width, int64_t& height) {
  width = o.width;
  height = o.height;
  if (width <= 0 && height <= 0) {
    width = image.width;
    height = image.height;
  } else if (width <= 0) {
    width = std::max<int64_t>(1, std::llround(static_cast<double>(image.width) * height / image.height));
  } else if (height <= 0) {
    height = std::max<int64_t>(1, std::llround(static_cast<double>(image.height) * width / image.width));
  }
}

// Each source pixel's colour laid over black, as the eye sees it on the
// shell's screen.
std::vector<Colour> OverBlack(const RgbaImage& image) {
  std::vector<Colour> out(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (size_t p = 0; p < out.size(); ++p) {
    const uint8_t* px = &image.rgba[p * 4];
    const float alpha = px[3] / 255.0f;
    out[p] = {px[0] * alpha, px[1] * alpha, px[2] * alpha};
  }
  return out;
}

// One side's resampling: for each new pixel, the source pixels it covers
// and how much of each (an average of what it covers, growing or shrinking).
struct Span {
  int first = 0;
  std::vector<float> weights;
};
std::vector<Span> Spans(int from, int64_t to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  for (int64_t i = 0; i < to; ++i) {
    // Exact where the sizes divide each other.
    const double a = static_cast<double>(i * from) / static_cast<double>(to);
    const double b = static_cast<double>((i + 1) * from) / static_cast<double>(to);
    Span& s = spans[static_cast<size_t>(i)];
    s.first = static_cast<int>(a);
    const int last = std::min(from - 1, static_cast<int>(std::ceil(b)) - 1);
    for (int k = s.first; k <= std::max(last, s.first); ++k) {
      const double cover = std::min<double>(b, k + 1) - std::max<double>(a, k);
      s.weights.push_back(static_cast<float>(std::max(cover, 0.0) / (b - a)));
    }
  }
  return spans;
}

std::vector<Colour> Resized(const std::vector<Colour>& source, int width, int height, int64_t toWidth,
                            int64_t toHeight) {
  if (toWidth == width && toHeight == height) return source;
  const std::vector<Span> across = Spans(width, toWidth), down = Spans(height, toHeight);
  // Rows first, then columns.
  std::vector<Colour> rows(static_cast<size_t>(toWidth) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int64_t x = 0; x < toWidth; ++x) {
      const Span& s = across[static_cast<size_t>(x)];
      Colour sum{};
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const Colour& c = source[static_cast<size_t>(y) * width + s.first + k];
        for (int i = 0; i < 3; ++i) sum[i] += c[i] * s.weights[k];
      }
      rows[static_cast<size_t>(y * toWidth + x)] = sum;
    }
  }
  std::vector<Colour> out(static_cast<size_t>(toWidth) * static_cast<size_t>(toHeight));
  for (int64_t y = 0; y < toHeight; ++y) {
    const Span& s = down[static_cast<size_t>(y)];
    for (int64_t x = 0; x < toWidth; ++x) {
      Colour sum{};
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const Colour& c = rows[static_cast<size_t>((s.first + static_cast<int64_t>(k)) * toWidth + x)];
        for (int i = 0; i < 3; ++i) sum[i] += c[i] * s.weights[k];
      }
      out[static_cast<size_t>(y * toWidth + x)] = sum;
    }
  }
  return out;
}

// The nearest of the 16 colours, by a distance that weighs the channels as
// the eye does (more for green, red's weight growing with the red).
class Nearest {
 public:
  Nearest() {
    const std::array<pc::Rgb, 16> shown = pc::StandardColours();
    for (size_t i = 0; i < 16; ++i) colours_[i] = {float(shown[i].r), float(shown[i].g), float(shown[i].b)};
  }
  uint8_t operator()(const Colour& c) const {
    uint8_t best = 0;
    float bestDistance = 0;
    for (uint8_t i = 0; i < 16; ++i) {
      const Colour& p = colours_[i];
      const float red = (c[0] + p[0]) / 2, dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
      const float d = (2 + red / 256) * dr * dr + 4 * dg * dg + (2 + (255 - red) / 256) * db * db;
      if (i == 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  }
  const Colour& operator[](uint8_t i) const { return colours_[i]; }

 private:
  std::array<Colour, 16> colours_{};
};

constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};
// How far the pattern moves a channel: less than half the 85 between the
// colours' levels, so that a pixel already of the 16 colours keeps its own.
constexpr float kOrderedSpread = 80;

void Le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(std::vector<uint8_t>& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

}  // namespace

bool ToShellColours(const RgbaImage& image, const ShellPictureOptions& options, IndexedImage& out, std::string& error) {
  int64_t width = 0, height = 0;
  SizeOf(image, options, width, height);
  if (width > kLargestSide || height > kLargestSide || width * height > kLargestPicture) {
    error = std::to_string(width) + " x " + std::to_string(height) + " pixels is more than the shell draws (" +
            std::to_string(kLargestSide) + " a side, " + std::to_string(kLargestPicture) + " in all)";
    return false;
  }
  if (image.width <= 0 || image.height <= 0) {
    error = "the picture has no pixels";
    return false;
  }
  std::vector<Colour> pixels = Resized(OverBlack(image), image.width, image.height, width, height);
  const Nearest nearest;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.indexes.assign(pixels.size(), 0);
  const auto at = [&](int64_t x, int64_t y) { return static_cast<size_t>(y * width + x); };
  for (int64_t y = 0; y < height; ++y) {
    // Error diffusion goes back and forth, so that its errors do not all
    // drift one way.
    const bool back = options.dither == Dither::Diffusion && y % 2 == 1;
    for (int64_t n = 0; n < width; ++n) {
      const int64_t x = back ? width - 1 - n : n;
      Colour c = pixels[at(x, y)];
      for (float& v : c) v = std::clamp(v, 0.0f, 255.0f);
      if (options.dither == Dither::Ordered) {
        const float shift = (kBayer[y % 8][x % 8] + 0.5f) / 64 - 0.5f;
        for (float& v : c) v += shift * kOrderedSpread;
      }
      const uint8_t index = nearest(c);
      out.indexes[at(x, y)] = index;
      if (options.dither != Dither::Diffusion) continue;
      // Floyd and Steinberg's shares: 7 ahead, 3 behind below, 5 below, 1
      // ahead below.
      const int64_t ahead = back ? -1 : 1;
      const auto spread = [&](int64_t dx, int64_t dy, float share) {
        const int64_t nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= width || ny >= height) return;
        Colour& target = pixels[at(nx, ny)];
        for (int i = 0; i < 3; ++i) target[i] += (c[i] - nearest[index][i]) * share;
      };
      spread(ahead, 0, 7.0f / 16);
      spread(-ahead, 1, 3.0f / 16);
      spread(0, 1, 5.0f / 16);
      spread(ahead, 1, 1.0f / 16);
    }
  }
  return true;
}

std::vector<uint8_t> FourBitBmp(const IndexedImage& image) {
  const uint32_t rowLength = (static_cast<uint32_t>(image.width) + 7) / 8 * 4;
  const uint32_t rows = rowLength * static_cast<uint32_t>(image.height);
  constexpr uint32_t kRowsAt = 14 + 40 + 16 * 4;
  std::vector<uint8_t> out;
  out.reserve(kRowsAt + rows);
  out.push_back('B');
  out.push_back('M');
  Le32(out, kRowsAt + rows);
  Le32(out, 0);
  Le32(out, kRowsAt);
  Le32(out, 40);
  Le32(out, static_cast<uint32_t>(image.width));
  Le32(out, static_cast<uint32_t>(image.height));
  Le16(out, 1);
  Le16(out, 4);
  Le32(out, 0);  // uncompressed
  Le32(out, rows);
  Le32(out, 2835);  // 72 pixels an inch
  Le32(out, 2835);
  Le32(out, 16);
  Le32(out, 16);
  for (const pc::Rgb& c : pc::StandardColours()) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = image.height - 1; y >= 0; --y) {
    const size_t start = out.size();
    out.resize(start + rowLength, 0);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t index = image.indexes[static_cast<size_t>(y) * image.width + x] & 15;
      out[start + static_cast<size_t>(x / 2)] |= x % 2 == 0 ? index << 4 : index;
    }
  }
  return out;
}

}  // namespace shell
