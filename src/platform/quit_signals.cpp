#include "platform/quit_signals.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace platform {
namespace {

// Set by the handlers and by the file watch's thread: a lock-free atomic
// serves both.
std::atomic<int> g_quitSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, kSignals.size()> g_previous{};

void OnQuitSignal(int) { g_quitSignal = 1; }

}  // namespace

QuitSignals::QuitSignals() {
  g_quitSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

bool TakeQuitSignal() { return g_quitSignal.exchange(0) != 0; }

void RequestQuit() { g_quitSignal = 1; }

}  // namespace platform
