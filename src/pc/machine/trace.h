// The trace (--trace): one line per observable event, stamped with machine
// time. Every service writes to it; a run's machine points it at its file.
#pragma once

#include <cstdio>
#include <string_view>

namespace pc {

class Host;

// The trace goes to `file` (nowhere when null), stamped with `host`'s
// machine time; no write has failed yet. Called by BootMachine.
void StartTrace(std::FILE* file, Host& host);
// The host has gone: lines written after the run are stamped 0. Called by
// HaltMachine.
void EndTrace();
// Writes "T WHAT" to the trace, if there is one.
void Trace(std::string_view what);
// The error number of the first trace line that could not be written since
// the machine was booted, or 0. Asked by the command line after the run,
// for its exit status.
int TraceError();

}  // namespace pc
