// A session resumed after a reload: its recording replayed, then live
// (web_resume.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/machine/host.h"
#include "pc/session/events.h"

namespace hosts {

// A host that replays `script` (a recording's input, in time order) on a
// virtual clock to `end`, making the page's file changes again at their
// machine times (`changes`, in order), and then goes on live on a web host.
// Called by the web page's main for a session the page resumes.
std::unique_ptr<pc::Host> MakeResumeHost(pc::EventScript script, std::vector<int64_t> changes, int64_t end);

}  // namespace hosts
