#include "hosts/native/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace hosts {
namespace {

// Set by the handlers and by the file watch's thread: lock-free atomics serve
// both.
std::atomic<int> g_quitSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
// Written at every request, so that a host asleep in poll wakes.
std::atomic<int> g_readEnd = -1;
std::atomic<int> g_writeEnd = -1;

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, kSignals.size()> g_previous{};

void Request() {
  g_quitSignal = 1;
  const int fd = g_writeEnd.load();
  if (fd >= 0) {
    const int saved = errno;
    const char byte = 1;
    if (write(fd, &byte, 1) < 0) {
      // Full: it wakes the host already.
    }
    errno = saved;
  }
}

void OnQuitSignal(int) { Request(); }

}  // namespace

QuitSignals::QuitSignals() {
  g_quitSignal = 0;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_readEnd = fds[0];
    g_writeEnd = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  for (std::atomic<int>* end : {&g_writeEnd, &g_readEnd}) {
    const int fd = end->exchange(-1);
    if (fd >= 0) close(fd);
  }
}

bool TakeQuitSignal() {
  if (g_quitSignal.exchange(0) == 0) return false;
  const int fd = g_readEnd.load();
  if (fd >= 0) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
  }
  return true;
}

bool QuitSignalWaiting() { return g_quitSignal != 0; }

int QuitSignalFd() { return g_readEnd; }

void RequestQuit() { Request(); }

}  // namespace hosts
