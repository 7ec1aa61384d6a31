/*
 * Records the pictures a host shows as a looping GIF, encoded on a second thread. Add, on the
 * host's side, copies each changed picture into a bounded queue; Encode takes them out in order
 * and hands them to Take, which holds one picture back until the next one's time tells how long it
 * was shown. Compose builds that waiting picture in pending_, and WritePending writes its
 * difference from shown_, the last one written. mutex_ guards queue_ and closing_; pending_ and
 * shown_ belong to the encoder until Close has joined it. VideoHost drives it all from a host's
 * hooks.
 */
#include "hosts/native/gif_video.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/forwarding_host.h"

namespace hosts {
namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kColours = 32;  // the colour table's size: a power of two above 18
constexpr uint8_t kBlack = 16, kWhite = 17;
// Must stay below kColours and clear of the indexes in use, 0 to 17.
constexpr uint8_t kUnchanged = 31;  // transparent: the picture below shows
constexpr int64_t kMinDelay = 2;    // hundredths
// The longest delay a frame's 16-bit field can hold.
constexpr int64_t kMaxDelay = 65535;

// Index kBlack needs no line of its own, since the table starts as zeros. The caller frees the
// map, which is null when memory runs out.
ColorMapObject* MakeColourMap(const std::array<pc::Rgb, 16>& palette) {
  GifColorType colours[kColours] = {};
  for (int i = 0; i < 16; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  colours[kWhite] = {255, 255, 255};
  return GifMakeMapObject(kColours, colours);
}

}  // namespace

GifVideo::~GifVideo() {
  // Joined first, because the encoder uses the members and a std::thread destroyed while joinable
  // ends the program.
  StopEncoder();
  // Still set only when Close never ran; there is nobody left to tell of an error.
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
  }
}

bool GifVideo::Open(const std::string& path, bool drawPointer, std::string& error, bool realTime) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return Open(fd, path, drawPointer, error, realTime);
}

// Takes over fd: it is closed here on failure, and with the GIF otherwise.
bool GifVideo::Open(int fd, const std::string& path, bool drawPointer, std::string& error, bool realTime) {
  int gifError = 0;
  gif_ = EGifOpenFileHandle(fd, &gifError);
  if (gif_ == nullptr) {
    ::close(fd);
    error = path + ": " + GifErrorString(gifError);
    return false;
  }
  // Selects GIF89a, which the delays, the transparency and the loop need.
  EGifSetGifVersion(gif_, true);
  path_ = path;
  picture_ = ShownPicture(drawPointer ? ShownPicture::kWithPointer : ShownPicture::kNoPointer);
  shown_.pixels.assign(static_cast<size_t>(kWidth) * kHeight, kBlack);
  pending_.pixels.assign(static_cast<size_t>(kWidth) * kHeight, kBlack);
  row_.resize(kWidth);
  realTime_ = realTime;
  // Started last, as the thread uses the buffers and settings made above.
  encoder_ = std::thread([this] { Encode(); });
  return true;
}

void GifVideo::Encode() {
  for (;;) {
    Queued next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      // Woken with an empty queue means closing_ is set. Testing the queue rather than closing_
      // lets pictures still waiting be encoded before the thread ends.
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    room_.notify_one();
    // Outside the lock, so that Add can queue more while this picture is encoded.
    Take(next);
  }
}

void GifVideo::StopEncoder() {
  // Makes a second call harmless: the destructor calls this again after Close.
  if (!encoder_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock; otherwise the encoder could test it, miss the change and the
    // notification, and sleep for good.
    closing_ = true;
  }
  ready_.notify_one();
  encoder_.join();
}

void GifVideo::Add(const pc::Frame& frame) {
  if (gif_ == nullptr || failed_ || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      frame.width > kWidth || frame.height > kHeight) {
    return;
  }
  picture_.Show(frame);
  // The first picture is queued even if it counts as unchanged, so that the video has one.
  if (any_ && !picture_.PictureChanged()) return;
  any_ = true;
  Queued queued;
  queued.time = frame.time;
  queued.width = picture_.Width();
  queued.height = picture_.Height();
  queued.palette = frame.palette;
  // A copy, since the next Add changes picture_ while the encoder may still be reading this one.
  queued.picture = std::make_shared<const std::vector<uint8_t>>(
      picture_.Picture(), picture_.Picture() + static_cast<size_t>(queued.width) * queued.height);
  // The rectangle starts inside out, so the first changed row sets it; x1 and y1 are exclusive. If
  // no row changed, as when only the palette did, x0 stays at the width and the rectangle is
  // empty.
  queued.x0 = queued.width;
  queued.y0 = queued.height;
  for (int y = picture_.ChangedFrom(); y < picture_.ChangedTo(); ++y) {
    const ShownPicture::Span span = picture_.Changed(y);
    if (span.from >= span.to) continue;
    queued.x0 = std::min(queued.x0, span.from);
    queued.x1 = std::max(queued.x1, span.to);
    queued.y0 = std::min(queued.y0, y);
    queued.y1 = y + 1;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // In real time a full queue must not hold up the host, so the newest waiting picture is
    // replaced. Its rectangle is joined to this one: columns 10 to 20 and 50 to 60 become 10 to
    // 60.
    if (realTime_ && queue_.size() >= kQueued) {
      // The picture left out changed what this one shows too.
      const Queued& out = queue_.back();
      if (out.x0 < out.x1) {
        queued.x0 = std::min(queued.x0, out.x0);
        queued.y0 = std::min(queued.y0, out.y0);
        queued.x1 = std::max(queued.x1, out.x1);
        queued.y1 = std::max(queued.y1, out.y1);
      }
      queue_.back() = std::move(queued);
      ++leftOut_;
    } else {
      // Without real time no picture is dropped: the host waits until Encode has taken one out.
      room_.wait(lock, [this] { return queue_.size() < kQueued; });
      queue_.push_back(std::move(queued));
    }
  }
  ready_.notify_one();
}

// A refresh that changed the picture, on the encoder's thread.
void GifVideo::Take(const Queued& next) {
  // After an error the queue is still emptied, only without encoding, so an Add waiting for room
  // wakes up.
  if (!error_.empty()) return;
  if (!pending_.valid) {
    origin_ = next.time;
    pendingStart_ = 0;
  } else {
    // Microseconds to hundredths, counted from the first picture so that rounding does not add up.
    // With the waiting picture starting at 0, one 16,683 us after the origin gives 1, too short,
    // and replaces it; one at 33,366 us gives 3 and has the waiting one written with delay 3.
    const int64_t now = std::max<int64_t>((next.time - origin_) / 10000, pendingStart_);
    if (now - pendingStart_ >= kMinDelay) {
      WritePending(now - pendingStart_);
      pendingStart_ = now;
    }
    // Otherwise the waiting picture was not shown long enough: this one
    // takes its place and its start.
  }
  Compose(next);
}

// The picture fitted into the GIF's screen, where it changed.
void GifVideo::Compose(const Queued& next) {
  // The largest whole scale that fits, centred: 320 x 200 is doubled to 640 x 400, with left 0 and
  // top 40.
  const int scale = std::max(1, std::min(kWidth / next.width, kHeight / next.height));
  const int left = (kWidth - next.width * scale) / 2, top = (kHeight - next.height * scale) / 2;
  uint8_t* out = pending_.pixels.data();
  int x0 = next.x0, y0 = next.y0, x1 = next.x1, y1 = next.y1;
  // A new size moves and rescales everything, so the rectangle is not enough: the borders are
  // blackened and the whole picture is drawn again.
  if (next.width != pendingWidth_ || next.height != pendingHeight_) {
    std::fill(pending_.pixels.begin(), pending_.pixels.end(), kBlack);
    pendingWidth_ = next.width;
    pendingHeight_ = next.height;
    x0 = y0 = 0;
    x1 = next.width;
    y1 = next.height;
    changedX0_ = changedY0_ = 0;
    changedX1_ = kWidth;
    changedY1_ = kHeight;
  }
  for (int y = y0; y < y1; ++y) {
    const uint8_t* in = next.picture->data() + static_cast<size_t>(y) * next.width;
    for (int dy = 0; dy < scale; ++dy) {
      uint8_t* row = out + static_cast<size_t>(top + y * scale + dy) * kWidth + left;
      for (int x = x0; x < x1; ++x) std::fill(row + x * scale, row + (x + 1) * scale, in[x]);
    }
  }
  // The changed area grows over every picture composed since the last write, including those
  // replaced before they were written. An empty rectangle must not widen it.
  if (x0 < x1) {
    changedX0_ = std::min(changedX0_, left + x0 * scale);
    changedY0_ = std::min(changedY0_, top + y0 * scale);
    changedX1_ = std::max(changedX1_, left + x1 * scale);
    changedY1_ = std::max(changedY1_, top + y1 * scale);
  }
  pending_.palette = next.palette;
  pending_.valid = true;
}

void GifVideo::Failed(int gifError) {
  // The first error is kept; failed_ makes Add ignore further frames.
  if (error_.empty()) error_ = path_ + ": " + GifErrorString(gifError);
  failed_ = true;
}

// Writes the waiting picture, shown for `delay` hundredths: only the
// rectangle that changed, with the pixels that did not as transparent, or
// the whole picture when its colours changed.
void GifVideo::WritePending(int64_t delay) {
  if (!error_.empty()) return;
  // Put off until the first picture is written, because its palette becomes the global one.
  if (!headerWritten_) {
    globalPalette_ = pending_.palette;
    ColorMapObject* map = MakeColourMap(globalPalette_);
    const bool ok = map != nullptr && EGifPutScreenDesc(gif_, kWidth, kHeight, 8, kBlack, map) == GIF_OK;
    GifFreeMapObject(map);
    // Played in a loop, as a capture on a page is expected to.
    static const uint8_t kLoop[3] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
      Failed(gif_->Error);
      return;
    }
    headerWritten_ = true;
  }

  // Pixels already on the GIF's screen keep the colours they were drawn in, so after a palette
  // change none can be left transparent.
  const bool whole = !shown_.valid || pending_.palette != shown_.palette;
  int x0 = 0, y0 = 0, x1 = kWidth - 1, y1 = kHeight - 1;
  if (!whole) {
    // The rectangle that differs, looked for where the pictures changed.
    x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (int y = changedY0_; y < changedY1_; ++y) {
      const uint8_t* a = pending_.pixels.data() + static_cast<size_t>(y) * kWidth;
      const uint8_t* b = shown_.pixels.data() + static_cast<size_t>(y) * kWidth;
      int first = changedX0_, lastX = changedX1_ - 1;
      while (first <= lastX && a[first] == b[first]) ++first;
      // A row with no difference is skipped. Past this point a[first] differs from b[first], which
      // is what stops the search from the right.
      if (first > lastX) continue;
      while (a[lastX] == b[lastX]) --lastX;
      x0 = std::min(x0, first);
      x1 = std::max(x1, lastX);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (y1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one transparent pixel
  }
  // Emptied the same inside-out way, ready for Compose to gather changes against the new shown_.
  changedX0_ = kWidth;
  changedY0_ = kHeight;
  changedX1_ = changedY1_ = 0;
  WriteFrame(x0, y0, x1 - x0 + 1, y1 - y0 + 1, !whole, static_cast<int>(std::min(delay, kMaxDelay)));
  // Outside the rectangle the two pictures are already equal, so copying it alone brings shown_ up
  // to date.
  for (int y = y0; y <= y1; ++y) {
    const size_t at = static_cast<size_t>(y) * kWidth + x0;
    std::memcpy(shown_.pixels.data() + at, pending_.pixels.data() + at, static_cast<size_t>(x1 - x0 + 1));
  }
  shown_.palette = pending_.palette;
  shown_.valid = true;
  // A delay too long for one frame goes on in frames that change nothing.
  for (delay -= kMaxDelay; delay > 0 && error_.empty(); delay -= kMaxDelay) {
    // A delay of 70000 becomes 65535 on the picture and 4465 here. As shown_ now equals pending_,
    // the single pixel is transparent.
    WriteFrame(0, 0, 1, 1, true, static_cast<int>(std::min(delay, kMaxDelay)));
  }
}

void GifVideo::WriteFrame(int left, int top, int width, int height, bool transparent, int delay) {
  if (!error_.empty()) return;
  GraphicsControlBlock control{};
  // Each frame stays in place under the next, which transparent pixels rely on.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = transparent ? kUnchanged : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // Null when the colours are those of the header, and the frame then uses the global table.
  ColorMapObject* local = pending_.palette != globalPalette_ ? MakeColourMap(pending_.palette) : nullptr;
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif_, left, top, width, height, false, local) == GIF_OK;
  GifFreeMapObject(local);
  for (int y = top; ok && y < top + height; ++y) {
    const uint8_t* in = pending_.pixels.data() + static_cast<size_t>(y) * kWidth + left;
    const uint8_t* was = shown_.pixels.data() + static_cast<size_t>(y) * kWidth + left;
    for (int x = 0; x < width; ++x) row_[x] = transparent && in[x] == was[x] ? kUnchanged : in[x];
    ok = EGifPutLine(gif_, row_.data(), width) == GIF_OK;
  }
  if (!ok) {
    Failed(gif_->Error);
    return;
  }
}

bool GifVideo::Close(int64_t end, std::string& error) {
  StopEncoder();  // every picture waiting is encoded first
  if (gif_ == nullptr) {
    error = path_ + ": not open";
    return false;
  }
  if (pending_.valid) {
    // No later picture sets the last one's duration, so the end of the run does, with kMinDelay as
    // the least.
    const int64_t now = std::max<int64_t>((end - origin_) / 10000, pendingStart_);
    WritePending(std::max(kMinDelay, now - pendingStart_));
  }
  int gifError = 0;
  const bool closed = EGifCloseFile(gif_, &gifError) == GIF_OK;
  gif_ = nullptr;
  if (!closed && error_.empty()) error_ = path_ + ": " + GifErrorString(gifError);
  if (!pending_.valid && error_.empty()) error_ = path_ + ": the display showed nothing";
  error = error_;
  return error_.empty();
}

namespace {

class VideoHost final : public ForwardingHost {
 public:
  // lost is kept by reference and must outlive the host; it is set to true on failure and
  // otherwise left alone.
  VideoHost(std::unique_ptr<pc::Host> inner, std::unique_ptr<GifVideo> video, bool& lost)
      : ForwardingHost(std::move(inner)), video_(std::move(video)), lost_(lost) {}

 private:
  void OnPresent(const pc::Frame& frame) override { video_->Add(frame); }
  void OnRepeat(const pc::Frame& frame) override { video_->Add(frame); }
  void OnFinish(int /*status*/, const pc::Frame& last) override {
    // A run that ended before its first refresh still shows its screen.
    if (video_->Empty()) video_->Add(last);
    std::string error;
    if (!video_->Close(last.time, error)) {
      std::fprintf(stderr, "tresko: video %s\n", error.c_str());
      lost_ = true;
    }
  }

  std::unique_ptr<GifVideo> video_;
  bool& lost_;
};

}  // namespace

std::unique_ptr<pc::Host> RecordVideo(std::unique_ptr<pc::Host> inner, std::unique_ptr<GifVideo> video, bool& lost) {
  return std::make_unique<VideoHost>(std::move(inner), std::move(video), lost);
}

}  // namespace hosts
