// Animated captures: what the display showed, as an animated GIF file.
//
// Every refresh the machine presents is taken in by the video's picture
// (shown_picture.h); a refresh that changed it becomes a GIF frame, shown
// until the next change, with its delay taken from machine time. GIF delays
// count hundredths of a second: the remainders are carried, so the frames
// add up to the run's length. A picture that the next refresh replaced less
// than two hundredths later is left out for that next one (browsers show
// shorter delays as a tenth of a second, which would slow the video down),
// so every frame lasts at least two hundredths.
//
// The GIF is 640 x 480 and every display mode is fitted into it at the
// largest whole scale, centred on black, as a window of that size shows it.
// Its colours are the 16 the DAC shows, then the pointer's black and white.
//
// The pictures are encoded on a thread of their own, a few refreshes behind
// the machine: a refresh costs the machine a copy of the picture. When the
// encoder falls that far behind, the machine waits for it, unless the video
// keeps real time (a window): then the newest picture takes the place of
// the last one still waiting, which is left out, and the picture before it
// stays on until the newest one's time.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/shown_picture.h"
#include "pc/machine/host.h"

struct GifFileType;

namespace hosts {

class GifVideo {
 public:
  GifVideo() = default;
  ~GifVideo();
  GifVideo(const GifVideo&) = delete;
  GifVideo& operator=(const GifVideo&) = delete;

  // Creates (or empties) the file. With `drawPointer` the mouse driver's
  // pointer is drawn over every frame in which it is shown; with `realTime`
  // a refresh never waits for the encoder (above). False, with the reason
  // in `error`, when the file cannot be written. The second form takes a
  // file already open for writing (owned from here on), `path` its name.
  bool Open(const std::string& path, bool drawPointer, std::string& error, bool realTime = false);
  bool Open(int fd, const std::string& path, bool drawPointer, std::string& error, bool realTime = false);

  // One refresh of the display.
  void Add(const pc::Frame& frame);

  // Whether any refresh has been added.
  bool Empty() const { return !any_; }

  // The video ends at machine time `end`: the last frame is written and the
  // file closed. False, with the reason, when anything could not be written.
  bool Close(int64_t end, std::string& error);

  // Pictures left out because the encoder had fallen behind a real-time
  // caller; read after Close.
  uint64_t LeftOut() const { return leftOut_; }

 private:
  // A refresh that changed the picture, waiting for the encoder: its
  // picture copied, and the rectangle [x0, x1) x [y0, y1) in which it
  // changed since the one before.
  struct Queued {
    int64_t time = 0;
    int width = 0, height = 0;
    std::array<pc::Rgb, 16> palette{};
    std::shared_ptr<const std::vector<uint8_t>> picture;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  static constexpr size_t kQueued = 8;

  void Encode();  // the encoder's thread
  void Take(const Queued& next);
  void StopEncoder();

  struct Picture {
    bool valid = false;
    std::vector<uint8_t> pixels;  // the whole 640 x 480 picture, colour indexes
    std::array<pc::Rgb, 16> palette{};
  };

  void Compose(const Queued& next);
  void WritePending(int64_t delay);
  void WriteFrame(int left, int top, int width, int height, bool transparent, int delay);
  void Failed(int gifError);

  GifFileType* gif_ = nullptr;
  std::string path_, error_;
  bool headerWritten_ = false;
  std::array<pc::Rgb, 16> globalPalette_{};

  // What the machine's refreshes showed.
  ShownPicture picture_;
  bool any_ = false;

  // What the written frames leave on the GIF's screen, and the picture that
  // waits for its delay (known when the picture changes again).
  Picture shown_, pending_;
  int pendingWidth_ = 0, pendingHeight_ = 0;  // the frame size composed into it
  int changedX0_ = 0, changedY0_ = 0, changedX1_ = 0, changedY1_ = 0;  // where it differs from shown_ at most
  int64_t origin_ = 0;                        // machine time of the first refresh
  int64_t pendingStart_ = 0;                  // hundredths since the origin
  std::vector<uint8_t> row_;

  // Between the machine and the encoder.
  bool realTime_ = false;
  std::thread encoder_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Queued> queue_;
  bool closing_ = false;
  std::atomic<bool> failed_{false};
  uint64_t leftOut_ = 0;
};

// A host that passes every call on to `inner` and records every refresh
// into the open `video`, which is closed when the run finishes; a failure to
// write it is reported on standard error and sets `lost`. Called by the
// command line for --video, around the host it opened.
std::unique_ptr<pc::Host> RecordVideo(std::unique_ptr<pc::Host> inner, std::unique_ptr<GifVideo> video, bool& lost);

}  // namespace hosts
