#include "platform/quit_signals.h"

#include <signal.h>

#include <array>

namespace platform {
namespace {

volatile sig_atomic_t g_quitSignal = 0;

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

bool TakeQuitSignal() {
  if (g_quitSignal == 0) return false;
  g_quitSignal = 0;
  return true;
}

bool QuitSignalWaiting() { return g_quitSignal != 0; }

}  // namespace platform
