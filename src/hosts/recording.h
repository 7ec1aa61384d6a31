// The recording of a run (--record): an event file that replays it. Its
// header says how the run started (the time of day, whether there was a
// mouse); then comes every input at the machine time the machine took it,
// as its driver holds it, and a check line for every refresh that changed
// the picture, presented or rested through alike, with the checksum the
// replay's headless host sums the same way (shown_picture.h).
#pragma once

#include <cstdio>
#include <memory>

#include "pc/machine/host.h"

namespace hosts {

// A host that passes every call on to `inner` and writes the run to `file`,
// line by line as it goes, the header at once. `error` receives the error
// number of the first line that could not be written, and must outlive the
// host. Without `checks` it writes no check lines: it replays the same,
// compared with nothing (the web page's, which only resumes a session:
// summing every changed picture costs a busy run about as much again as the
// run itself). Called by the command line for --record, around the host it
// opened, by the web page's main for every session, and by tests.
std::unique_ptr<pc::Host> RecordRun(std::unique_ptr<pc::Host> inner, std::FILE* file, bool mousePresent, int& error,
                                    bool checks = true);

}  // namespace hosts
