// Special files where the shell expects a script, a picture or a window's
// image: each ends the run at once with a named error, never a hang, and
// nothing it leads to is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "pc/dos/names.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

struct Special {
  const char* name;
  std::function<void(const fs::path& where, const fs::path& scratch)> make;
};

const Special kSpecials[] = {
    {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    {"a directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
    {"a dangling link", [](const fs::path& p, const fs::path& s) { fs::create_symlink(s / "gone", p); }},
    {"a link loop", [](const fs::path& p, const fs::path&) { fs::create_symlink(p, p); }},
    {"a link to a device", [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/null", p); }},
    {"a link to a FIFO",
     [](const fs::path& p, const fs::path& s) {
       ASSERT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0);
       fs::create_symlink(s / "fifo", p);
     }},
};

TEST(SpecialFiles, EndTheRunAtOnceWithANamedError) {
  struct Place {
    const char* name;
    const char* file;       // relative to the start directory
    const char* operation;  // as the report names it
    const char* boot;
  };
  const Place places[] = {
      {"the boot script", "desk/boot.txt", "open for input", nullptr},
      {"the icon picture", "gfx/icon.bmp", "open for binary", "rem\r\n"},
      {"a window's image", "tmp/back 1", "save image", "newwin 0 10 10 t\r\n"},
  };
  for (const Place& place : places) {
    for (const Special& special : kSpecials) {
      SCOPED_TRACE(std::string(special.name) + " as " + place.name);
      StartDir start;
      if (place.boot) start.Desk("boot.txt", place.boot);
      fs::remove(start / place.file);
      special.make(start / place.file, start.dir.path());
      RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 21, "esc"), {"--max-time", "60"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Path/File access error: " + std::string(place.operation) + " " +
                           pc::DosSpelling((start / place.file).string()) + "\n");
    }
  }
}

}  // namespace
