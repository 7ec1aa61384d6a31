// A BootedMachine's host in the tests of the shell and the hosts.
#include <stdexcept>

#include "hosts/headless/headless_host.h"
#include "support/booted_machine.h"

namespace testing_support {

std::unique_ptr<pc::Host> MachineHost(const std::string& events, double startTimeOfDay) {
  hosts::HeadlessSettings settings;
  std::string error;
  if (!pc::ParseEvents(events, settings.events, error)) throw std::runtime_error(error);
  settings.startTimeOfDay = startTimeOfDay;
  return hosts::MakeHeadlessHost(std::move(settings));
}

}  // namespace testing_support
