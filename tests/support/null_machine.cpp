// What the PC's own tests link in place of the native hosts and libpng: a
// BootedMachine on the null host, and pictures neither read nor written.
#include <stdexcept>

#include "hosts/null_host.h"
#include "support/booted_machine.h"
#include "support/pictures.h"

namespace testing_support {

std::unique_ptr<pc::Host> MachineHost(const std::string& events, double startTimeOfDay) {
  std::string error;
  std::unique_ptr<pc::Host> host = hosts::MakeNullHost(events, error, startTimeOfDay);
  if (!host) throw std::runtime_error(error);
  return host;
}

bool ReadPng(const std::filesystem::path& /*path*/, Picture& /*picture*/) { return false; }

bool WritePicture(const std::filesystem::path& /*file*/, int /*width*/, int /*height*/,
                  const std::vector<uint8_t>& /*pixels*/, const std::array<pc::Rgb, 16>& /*palette*/,
                  std::string& error) {
  error = "the PC's own tests write no pictures";
  return false;
}

}  // namespace testing_support
