/*
 * Writes a run as event-file text while it happens, from the callbacks of the forwarding host it
 * derives from. The header goes out on construction, and then inputs and changed pictures are
 * written in the order they come. All lines pass through Write, which notes the first failure in
 * the caller's variable and lets the run go on.
 */
#include "hosts/recording.h"

#include <cerrno>
#include <string>

#include "hosts/forwarding_host.h"
#include "hosts/shown_picture.h"
#include "pc/session/events.h"

namespace hosts {
namespace {

class RecordingHost final : public ForwardingHost {
 public:
  RecordingHost(std::unique_ptr<pc::Host> inner, std::FILE* file, bool mousePresent, int& error, bool checks)
      : ForwardingHost(std::move(inner)), file_(file), error_(error), checks_(checks) {
    Write(pc::HeaderLines(StartTimeOfDay(), mousePresent));
  }

 private:
  void OnPresent(const pc::Frame& frame) override { Check(frame); }
  void OnRepeat(const pc::Frame& frame) override { Check(frame); }
  void OnDelivered(const pc::InputEvent& input) override { Write(pc::EventLine(Now(), input)); }

  void Check(const pc::Frame& frame) {
    if (!checks_) return;
    // Each refresh must be shown, even an unchanged one, because FrameChanged speaks of the latest
    // Show.
    shown_.Show(frame);
    if (shown_.FrameChanged()) Write(pc::CheckLine(frame.time, shown_.Checksum()));
  }

  void Write(const std::string& lines) {
    // Later failures leave the first error number in place; EIO stands in when errno is zero, so a
    // failure is never recorded as 0.
    if (std::fputs(lines.c_str(), file_) < 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  std::FILE* file_;
  int& error_;
  bool checks_;
  ShownPicture shown_{ShownPicture::kNoPointer};
};

}  // namespace

std::unique_ptr<pc::Host> RecordRun(std::unique_ptr<pc::Host> inner, std::FILE* file, bool mousePresent, int& error,
                                    bool checks) {
  return std::make_unique<RecordingHost>(std::move(inner), file, mousePresent, error, checks);
}

}  // namespace hosts
