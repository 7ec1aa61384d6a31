#include "pc/machine/trace.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "pc/machine/host.h"

namespace pc {
namespace {

struct TraceState {
  std::FILE* file = nullptr;
  Host* host = nullptr;  // whose machine time stamps the lines
  int error = 0;         // the first failed write's errno
};
TraceState g_trace;

}  // namespace

void StartTrace(std::FILE* file, Host& host) { g_trace = TraceState{file, &host, 0}; }

void EndTrace() { g_trace.host = nullptr; }

void Trace(std::string_view what) {
  TraceState& t = g_trace;
  if (t.file == nullptr) return;
  // Control characters (a start directory's name may hold a line break)
  // are written as \xHH, so that every event stays one line.
  auto control = [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; };
  std::string escaped;
  if (std::any_of(what.begin(), what.end(), control)) {
    for (char c : what) {
      if (control(c)) {
        static const char kHex[] = "0123456789abcdef";
        escaped += "\\x";
        escaped += kHex[static_cast<unsigned char>(c) >> 4];
        escaped += kHex[c & 15];
      } else {
        escaped += c;
      }
    }
    what = escaped;
  }
  int64_t now = t.host ? t.host->Now() : 0;
  if (std::fprintf(t.file, "%lld.%03lld %.*s\n", static_cast<long long>(now / 1000000),
                   static_cast<long long>(now / 1000 % 1000), static_cast<int>(what.size()), what.data()) < 0 &&
      t.error == 0) {
    t.error = errno != 0 ? errno : EIO;
  }
}

int TraceError() { return g_trace.error; }

}  // namespace pc
