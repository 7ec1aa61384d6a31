// The program on a web page: the page prepares the files, the shell runs on
// the web host, and when it ends the page says so and may start it again.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "hosts/recording.h"
#include "hosts/web/web_host.h"
#include "pc/machine/errors.h"
#include "pc/session/events.h"
#include "pc/session/session.h"
#include "scripts/check_desk.h"
#include "scripts/checker.h"
#include "shell/startup.h"
#include "web_resume.h"
#include "web_screen.h"

// clang-format off
// The page's hooks; without them a session starts once.
EM_ASYNC_JS(void, BeforeSession, (), {
  if (Module.beforeSession) await Module.beforeSession();
});

// Returns when the page asks for the next session.
EM_ASYNC_JS(void, AfterSession, (int status), {
  if (Module.afterSession) {
    await Module.afterSession(status);
  } else {
    await new Promise(() => {});
  }
});

// Whether the page's recording of a session has the refreshes' checksums:
// only when a test asks (window.treskoRecordChecks), to replay it elsewhere
// and compare.
EM_JS(int, RecordChecks, (), {
  return typeof treskoRecordChecks !== "undefined" && treskoRecordChecks ? 1 : 0;
});

// Whether the page resumes the session it starts now.
EM_JS(int, ResumeAsked, (), {
  return Module.treskoResume ? 1 : 0;
});
// clang-format on

namespace {

// Where the page keeps the start directory.
constexpr const char* kStartDirectory = "/tresko";
// The running session's recording, and what the page gives a session it resumes.
constexpr const char* kRecording = "/session/recording.txt";
constexpr const char* kResumeEvents = "/session/resume.txt";
constexpr const char* kResumeTimes = "/session/resume-times.txt";

std::FILE* g_recording = nullptr;

// (Through stdio: the C++ streams would add a third to the page's program.)
bool ReadWhole(const char* path, std::string& text) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  text.clear();
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
  std::fclose(in);
  return true;
}

}  // namespace

// The script checker for the page's editor. The page puts the script's
// name in desk/ (ending in a zero byte), the tresko.ini the next session
// will use and the script's bytes (any bytes: a script is no UTF-8 text)
// where web_script_buffer says, then asks web_check_script for the
// findings, each a line as tresko --check writes it, "desk/NAME:LINE:
// message" or "desk/NAME: message" for the file as a whole (its name, its
// icon), none for a script that does what it says; UTF8ToString reads them.
// Both stay valid until the next call. It runs nothing and reads no file,
// only the names in desk/, so the page may call it while the shell runs, as
// Module._web_check_script: ccall would wait for the shell's own wait to
// end.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* web_script_buffer(int length) {
  static std::string buffer;
  buffer.assign(static_cast<size_t>(length > 0 ? length : 0), '\0');
  return buffer.data();
}

EMSCRIPTEN_KEEPALIVE const char* web_check_script(const char* name, const char* settings, int settingsLength,
                                                  const char* bytes, int length) {
  static std::string findings;
  findings.clear();
  int64_t line = 0;
  shell::ScriptSetting setting;
  setting.mode =
      shell::ConfiguredMode(std::string_view(settings, static_cast<size_t>(std::max(settingsLength, 0))), line);
  setting.boot = shell::IsBootScript(name);
  const std::string shown = std::string("desk/") + name;
  const auto say = [&](const shell::Finding& f) {
    findings += shown + (f.line > 0 ? ":" + std::to_string(f.line) : std::string()) + ": " + f.message + "\n";
  };
  // The desk is where the shell runs, also before its first session.
  bool ownScript = true;
  if (chdir(kStartDirectory) == 0) {
    for (const shell::Finding& f : shell::CheckDeskEntry(name, setting.mode, ownScript)) say(f);
  }
  if (!ownScript) return findings.c_str();
  const std::string_view script(bytes, static_cast<size_t>(std::max(length, 0)));
  for (const shell::Finding& f : shell::CheckScript(script, setting)) say(f);
  return findings.c_str();
}

}  // extern "C"

namespace {

// The start-up's advice for a start directory that lacks a file speaks of
// the command line; on the page the start directory is the desktop that the
// panel shows, and what mends it is there.
void StartOnThePage() {
  try {
    shell::StartUp();
  } catch (pc::RuntimeError& e) {
    const bool missing = e.name() == pc::kFileNotFound || e.name() == pc::kPathNotFound;
    if (missing && !e.hint().empty()) {
      std::string file = e.file(), boot = shell::BootScript();
      for (std::string* s : {&file, &boot}) {
        std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::tolower(c); });
      }
      e.set_hint(file == boot ? "Your desktop has no desk/boot.txt, the script the shell starts with: add a script "
                                "named boot in the panel, import a desktop, or reset to the bundled one."
                              : "Your desktop lacks a file the shell needs: import a desktop, or reset to the "
                                "bundled one in the panel.");
    }
    throw;
  }
}

// The host for a session: a web host, or, for a session the page resumes
// (it has written its recording's input to kResumeEvents, and the end and
// the times of its file changes to kResumeTimes), the replay of it first.
std::unique_ptr<pc::Host> HostForSession() {
  if (!ResumeAsked()) return hosts::MakeWebHost();
  std::string text, error;
  pc::EventScript script;
  if (!ReadWhole(kResumeEvents, text) || !pc::ParseEvents(text, script, error)) {
    std::fprintf(stderr, "tresko: the session could not be resumed: %s\n",
                 error.empty() ? "no recording" : error.c_str());
    return hosts::MakeWebHost();
  }
  std::vector<int64_t> times;
  if (ReadWhole(kResumeTimes, text)) {
    const char* at = text.c_str();
    for (char* end = nullptr;; at = end) {
      const long long t = std::strtoll(at, &end, 10);
      if (end == at) break;
      times.push_back(t);
    }
  }
  const int64_t end = times.empty() ? 0 : times.front();
  if (!times.empty()) times.erase(times.begin());
  return hosts::MakeResumeHost(std::move(script), std::move(times), end);
}

}  // namespace

extern "C" {

// The recording so far, all of it in kRecording: called by the page, which
// keeps it in the browser as it goes.
EMSCRIPTEN_KEEPALIVE void web_recording_flush() {
  if (g_recording) std::fflush(g_recording);
}

}  // extern "C"

int main() {
  ListenToTheScreensText();
  for (;;) {
    BeforeSession();
    int status = 1;
    if (chdir(kStartDirectory) != 0) {
      std::fprintf(stderr, "tresko: no start directory %s\n", kStartDirectory);
    } else {
      auto host = HostForSession();
      pc::LastFrame last;
      // Every session is recorded, so that a reload can resume it.
      pc::MachineOptions options;
      int recordError = 0;
      g_recording = std::fopen(kRecording, "w");
      if (g_recording) {
        host = hosts::RecordRun(std::move(host), g_recording, options.mousePresent, recordError, RecordChecks() != 0);
      }
      status = pc::RunSession(*host, options, StartOnThePage, last);
      if (g_recording) std::fclose(g_recording);
      g_recording = nullptr;
    }
    AfterSession(status);
  }
}
