/*
 * Turns signals that ask the process to end into a flag that the hosts poll, plus a pipe byte that
 * wakes a sleeping one. The constructor installs the handlers, and taking a request clears both
 * flag and pipe.
 */
#include "platform/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {
namespace {

volatile sig_atomic_t g_quitSignal = 0;
// Written by the handler, so that a host asleep in poll wakes.
int g_pipe[2] = {-1, -1};

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, kSignals.size()> g_previous{};

void OnQuitSignal(int) {
  g_quitSignal = 1;
  if (g_pipe[1] >= 0) {
    // write may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    if (write(g_pipe[1], &byte, 1) < 0) {
      // Full: it wakes the host already.
    }
    errno = saved;
  }
}

}  // namespace

QuitSignals::QuitSignals() {
  g_quitSignal = 0;
  // Nonblocking at both ends: a full pipe cannot stall the handler, and draining stops once it is
  // empty.
  if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals() {
  // Handlers go back first, so none writes to a closed descriptor.
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  for (int& fd : g_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool TakeQuitSignal() {
  if (g_quitSignal == 0) return false;
  // Several signals before this call count as one request.
  g_quitSignal = 0;
  if (g_pipe[0] >= 0) {
    char bytes[64];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
  }
  return true;
}

bool QuitSignalWaiting() { return g_quitSignal != 0; }

int QuitSignalFd() { return g_pipe[0]; }

}  // namespace platform
