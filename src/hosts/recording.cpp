#include "hosts/recording.h"

#include <cerrno>
#include <string>

#include "hosts/forwarding_host.h"
#include "hosts/shown_picture.h"
#include "pc/session/events.h"

namespace platform {
namespace {

class RecordingHost final : public ForwardingHost {
 public:
  RecordingHost(std::unique_ptr<Host> inner, std::FILE* file, bool mousePresent, int& error, bool checks)
      : ForwardingHost(std::move(inner)), file_(file), error_(error), checks_(checks) {
    Write(HeaderLines(StartTimeOfDay(), mousePresent));
  }

 private:
  void OnPresent(const Frame& frame) override { Check(frame); }
  void OnRepeat(const Frame& frame) override { Check(frame); }
  void OnDelivered(const InputEvent& input) override { Write(EventLine(Now(), input)); }

  void Check(const Frame& frame) {
    if (!checks_) return;
    shown_.Show(frame);
    if (shown_.FrameChanged()) Write(CheckLine(frame.time, shown_.Checksum()));
  }

  void Write(const std::string& lines) {
    if (std::fputs(lines.c_str(), file_) < 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  std::FILE* file_;
  int& error_;
  bool checks_;
  ShownPicture shown_{ShownPicture::kNoPointer};
};

}  // namespace

std::unique_ptr<Host> RecordRun(std::unique_ptr<Host> inner, std::FILE* file, bool mousePresent, int& error,
                                bool checks) {
  return std::make_unique<RecordingHost>(std::move(inner), file, mousePresent, error, checks);
}

}  // namespace platform
