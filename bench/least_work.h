// The limits' own ways of moving pixels and reaching files, as quick as this
// machine allows and independent of the shell's: the screen turned into its
// columns and back (16 x 16 blocks transposed at once), a rectangle packed
// into the four bit planes of an image buffer and unpacked again (32 pixels
// at a time), boxes filled and glyphs drawn, and the start directory's files
// opened with the checks the shell must make.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace least_work {

#if defined(__SSE2__)
// Transposes the 16 x 16 block at `in` (rows `inStride` apart) into `out`
// (rows `outStride` apart): four rounds of interleaving rows i and i + 8.
inline void Transpose16(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride) {
  __m128i x[16], t[16];
  for (int i = 0; i < 16; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
    }
    for (int i = 0; i < 16; ++i) x[i] = t[i];
  }
  for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * outStride), x[i]);
}
#else
inline void Transpose16(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) out[c * outStride + r] = in[r * inStride + c];
  }
}
#endif

// A `width` x `height` screen (its width a multiple of 16), row by row,
// written column by column into `columns`, or back; rows past the last 16
// one pixel at a time.
inline void ToColumns(const uint8_t* screen, int width, int height, uint8_t* columns) {
  const int whole = height / 16 * 16;
  for (int y = 0; y < whole; y += 16) {
    for (int x = 0; x < width; x += 16) {
      Transpose16(screen + static_cast<size_t>(y) * width + x, static_cast<size_t>(width),
                  columns + static_cast<size_t>(x) * height + y, static_cast<size_t>(height));
    }
  }
  for (int y = whole; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      columns[static_cast<size_t>(x) * height + y] = screen[static_cast<size_t>(y) * width + x];
  }
}
inline void FromColumns(const uint8_t* columns, int width, int height, uint8_t* screen) {
  const int whole = height / 16 * 16;
  for (int x = 0; x < width; x += 16) {
    for (int y = 0; y < whole; y += 16) {
      Transpose16(columns + static_cast<size_t>(x) * height + y, static_cast<size_t>(height),
                  screen + static_cast<size_t>(y) * width + x, static_cast<size_t>(width));
    }
  }
  for (int y = whole; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      screen[static_cast<size_t>(y) * width + x] = columns[static_cast<size_t>(x) * height + y];
  }
}

// Bit `plane` of eight pixels, the leftmost in bit 7.
inline uint8_t PlaneByte(const uint8_t* p, int count, int plane) {
  uint8_t b = 0;
  for (int i = 0; i < count; ++i) b = static_cast<uint8_t>(b | ((p[i] >> plane) & 1) << (7 - i));
  return b;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) inline size_t PackWide(const uint8_t* row, size_t w, uint8_t* planes,
                                                       size_t planeBytes) {
  if (!__builtin_cpu_supports("avx2")) return 0;
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  size_t g = 0;
  for (; (g + 4) * 8 <= w; g += 4) {
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + g * 8)), reverse);
    for (int p = 0; p < 4; ++p) {
      const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 7 - p)));
      std::memcpy(planes + p * planeBytes + g, &m, 4);
    }
  }
  return g;
}
#else
inline size_t PackWide(const uint8_t*, size_t, uint8_t*, size_t) { return 0; }
#endif

// The rectangle of `width` x `height` pixels at (x, y) of a screen `stride`
// pixels wide (wholly on it) packed as an image buffer holds it: two header
// words, then row by row the four bit planes. With `kept`, its pixels are
// copied there too, row after row. Returns the bytes written.
inline size_t Pack(const uint8_t* screen, int stride, int x, int y, int width, int height, uint8_t* out,
                   uint8_t* kept = nullptr) {
  const auto w16 = static_cast<int16_t>(width), h16 = static_cast<int16_t>(height);
  std::memcpy(out, &w16, 2);
  std::memcpy(out + 2, &h16, 2);
  const size_t planeBytes = (static_cast<size_t>(width) + 7) / 8;
  uint8_t* planes = out + 4;
  for (int r = 0; r < height; ++r, planes += 4 * planeBytes) {
    const uint8_t* row = screen + static_cast<size_t>(y + r) * stride + x;
    if (kept != nullptr) std::memcpy(kept + static_cast<size_t>(r) * width, row, static_cast<size_t>(width));
    for (size_t g = PackWide(row, static_cast<size_t>(width), planes, planeBytes); g < planeBytes; ++g) {
      const int count = static_cast<int>(std::min<size_t>(8, static_cast<size_t>(width) - g * 8));
      for (int p = 0; p < 4; ++p) planes[p * planeBytes + g] = PlaneByte(row + g * 8, count, p);
    }
  }
  return 4 + static_cast<size_t>(height) * 4 * planeBytes;
}

// Eight pixels of bit 0 from a plane byte, the leftmost from bit 7.
struct Spread {
  uint64_t of[256];
  constexpr Spread() : of() {
    for (int b = 0; b < 256; ++b) {
      for (int i = 0; i < 8; ++i) of[b] |= static_cast<uint64_t>((b >> (7 - i)) & 1) << (8 * i);
    }
  }
};
inline constexpr Spread kSpread;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Thirty-two pixels at a time: each plane's four bytes spread over the
// 32 pixel bytes (byte j takes bit 7 - j % 8 of byte j / 8), tested and
// given the plane's bit. Returns the groups of eight done.
__attribute__((target("avx2"))) inline size_t UnpackWide(const uint8_t* planes, size_t w, size_t planeBytes,
                                                         uint8_t* out) {
  if (!__builtin_cpu_supports("avx2")) return 0;
  const __m256i spread =
      _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bits = _mm256_set1_epi64x(static_cast<int64_t>(0x0102040810204080ULL));
  size_t g = 0;
  for (; (g + 4) * 8 <= w; g += 4) {
    __m256i pixels = _mm256_setzero_si256();
    for (int p = 0; p < 4; ++p) {
      uint32_t four;
      std::memcpy(&four, planes + p * planeBytes + g, 4);
      const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(four)), spread);
      const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(b, bits), bits);
      pixels = _mm256_or_si256(pixels, _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << p))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g * 8), pixels);
  }
  return g;
}
#else
inline size_t UnpackWide(const uint8_t*, size_t, size_t, uint8_t*) { return 0; }
#endif

// An image buffer's pixels written to the screen at (x, y) (wholly on it).
inline void Unpack(const uint8_t* image, uint8_t* screen, int stride, int x, int y) {
  int16_t w16, h16;
  std::memcpy(&w16, image, 2);
  std::memcpy(&h16, image + 2, 2);
  const size_t width = static_cast<size_t>(w16), planeBytes = (width + 7) / 8;
  const uint8_t* planes = image + 4;
  for (int r = 0; r < h16; ++r, planes += 4 * planeBytes) {
    uint8_t* out = screen + static_cast<size_t>(y + r) * stride + x;
    for (size_t g = UnpackWide(planes, width, planeBytes, out); g < planeBytes; ++g) {
      const uint64_t eight = kSpread.of[planes[g]] | kSpread.of[planes[planeBytes + g]] << 1 |
                             kSpread.of[planes[2 * planeBytes + g]] << 2 | kSpread.of[planes[3 * planeBytes + g]] << 3;
      std::memcpy(out + g * 8, &eight, std::min<size_t>(8, width - g * 8));
    }
  }
}

// Rows of `width` pixels, one after the other in `pixels`, copied to the
// screen at (x, y) (wholly on it).
inline void CopyIn(const uint8_t* pixels, int width, int height, uint8_t* screen, int stride, int x, int y) {
  for (int r = 0; r < height; ++r) {
    std::memcpy(screen + static_cast<size_t>(y + r) * stride + x, pixels + static_cast<size_t>(r) * width,
                static_cast<size_t>(width));
  }
}

// A 640 x 480 screen of the limits' own, one colour index a byte.
constexpr int kWidth = 640, kHeight = 480;

// The box with corners (x1, y1) and (x2, y2), in order, cut to the screen.
inline void Fill(uint8_t* screen, int x1, int y1, int x2, int y2, uint8_t colour) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kWidth - 1);
  y2 = std::min(y2, kHeight - 1);
  for (int y = y1; y <= y2 && x1 <= x2; ++y) {
    std::memset(screen + static_cast<size_t>(y) * kWidth + x1, colour, static_cast<size_t>(x2 - x1 + 1));
  }
}

// One glyph's eight rows (bit 7 the leftmost) at (x, y), the set bits in
// `colour`, wholly on the screen.
inline void Glyph(uint8_t* screen, const uint8_t* rows, int x, int y, uint8_t colour) {
  const uint64_t all = 0x0101010101010101ULL * colour;
  for (int r = 0; r < 8; ++r) {
    if (rows[r] == 0) continue;
    const uint64_t mask = kSpread.of[rows[r]] * 0xFF;
    uint8_t* at = screen + static_cast<size_t>(y + r) * kWidth + x;
    uint64_t eight;
    std::memcpy(&eight, at, 8);
    eight = (eight & ~mask) | (all & mask);
    std::memcpy(at, &eight, 8);
  }
}

// `value` as the shell writes a number: a blank or a minus sign, then its
// digits. Returns the characters written.
inline size_t Decimal(int value, char* out) {
  char digits[12];
  size_t n = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  out[0] = value < 0 ? '-' : ' ';
  for (size_t i = 0; i < n; ++i) out[1 + i] = digits[n - 1 - i];
  return n + 1;
}

// Opens `relative` ("tmp/front 1") beneath the start directory held as
// `startFd`, no link on the way nor at the end, as the shell must reach its
// files: one openat2 where the kernel has it, else one openat a component.
inline int OpenBeneath(int startFd, const std::string& relative, int flags) {
  flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long opened = syscall(SYS_openat2, startFd, relative.c_str(), &how, sizeof how);
  if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(opened);
#endif
  int dir = startFd;
  size_t at = 0;
  for (size_t slash; (slash = relative.find('/', at)) != std::string::npos; at = slash + 1) {
    const int next =
        openat(dir, relative.substr(at, slash - at).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir != startFd) close(dir);
    if (next < 0) return -1;
    dir = next;
  }
  const int fd = openat(dir, relative.c_str() + at, flags | O_NOFOLLOW);
  if (dir != startFd) close(dir);
  return fd;
}

// Writes a file of the shell's own over in place: it must be an ordinary
// file with no other name, writable by its owner, and hold exactly these
// bytes afterwards (cut to length when it was longer).
inline void WriteOwn(int startFd, const std::string& relative, const void* data, size_t size) {
  const int fd = OpenBeneath(startFd, relative, O_WRONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_mode & S_IWUSR) == 0 ||
      pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      (st.st_size != static_cast<off_t>(size) && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    std::abort();
  }
  close(fd);
}

// Reads a whole file of `size` bytes: an ordinary file of that length.
inline void ReadWhole(int startFd, const std::string& relative, void* data, size_t size) {
  const int fd = OpenBeneath(startFd, relative, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(size) ||
      pread(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  close(fd);
}

}  // namespace least_work
