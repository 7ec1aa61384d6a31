// SIGTERM, SIGINT and SIGHUP as requests to end: a closed terminal, a kill
// or Ctrl+C end the program through its own shutdown, as closing the window
// does. The handler only sets a flag (and wakes a sleeping host through a
// pipe); the host turns it into an input (InputKind::Quit) at its next
// delivery point.
#pragma once

namespace hosts {

// Installs the handlers for as long as it lives; the previous ones come back
// when it ends. The command line holds one for the whole run.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
};

// True once for every run of signals that arrived since the last call.
// Called by the headless and window hosts at their delivery points (which
// then inject a quit), and by the command line and the file watch between
// starts of the shell.
bool TakeQuitSignal();
// Whether TakeQuitSignal would be true, leaving it so. Asked by the hosts
// before they sleep.
bool QuitSignalWaiting();
// A descriptor that is readable while a signal waits to be taken, for a
// host that sleeps in poll (the window host); -1 while no QuitSignals lives.
int QuitSignalFd();

// A request to end as a signal makes it, from any thread: the file watch's
// (file_watch.h), to start the shell again.
void RequestQuit();

}  // namespace hosts
