/*
 * Tests where the shell's start directory comes from, how it is first filled and how a run uses
 * it. The first test changes environment variables and asks for the user's directory; the next two
 * copy a small read-only tree into scratch directories and check the result, both when it works
 * and when it fails. The last ones run the whole program with --dir and --user-dir, and check
 * where files land and which options are refused. Environment and working directory belong to the
 * whole process, so whatever a test changes there it puts back.
 */
#include "cli/start_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/run.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// Sets (or, with nullopt, unsets) an environment variable for one test.
class Env {
 public:
  Env(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because setenv and unsetenv may make the pointer
    // from getenv invalid.
    if (const char* old = std::getenv(name)) old_ = old;
    // An empty string and nullopt differ: the first leaves the variable set but empty, the second
    // removes it. The cases below use both.
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~Env() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable was not set before, in which case the destructor unsets it again.
  std::optional<std::string> old_;
};

TEST(UserStartDir, FromXdgDataHomeOrHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string dir;  // empty: refused
  };
  // An absolute XDG_DATA_HOME wins and needs no HOME. Unset, empty or relative, it gives way to
  // .local/share under HOME, and if HOME is unset or empty too there is no directory to name.
  const Case cases[] = {
      {"/data/me", "/home/me", "/data/me/tresko"},
      {std::nullopt, "/home/me", "/home/me/.local/share/tresko"},
      {"", "/home/me", "/home/me/.local/share/tresko"},
      {"relative/data", "/home/me", "/home/me/.local/share/tresko"},  // not absolute: not used
      {"/data/me", std::nullopt, "/data/me/tresko"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.xdg ? *c.xdg : "(unset)") + " " + (c.home ? *c.home : "(unset)"));
    // Both live until the end of the loop's turn, so each case starts from the real environment
    // and not from the case before.
    Env xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    std::filesystem::path dir;
    std::string error;
    const bool ok = cli::UserStartDir(dir, error);
    EXPECT_EQ(ok, !c.dir.empty());
    if (ok) {
      EXPECT_EQ(dir, c.dir);
    } else {
      EXPECT_NE(error.find("HOME"), std::string::npos) << error;
    }
  }
}

// A bundled start directory as installed: read-only files and directories.
struct Bundled {
  ScratchDir dir;
  fs::path root() const { return dir / "share" / "demo"; }
  Bundled() {
    WriteFile(root() / "tresko.ini", "12\r\n");
    WriteFile(root() / "desk" / "boot.txt", "rem\r\n");
    WriteFile(root() / "gfx" / "icon.ico", "icon");
    fs::create_directories(root() / "tmp");
    // Permissions are taken away only once everything is written: without write permission on a
    // directory nothing more could be created in it. The empty name in the second list is the root
    // itself.
    for (const char* f : {"tresko.ini", "desk/boot.txt", "gfx/icon.ico"}) chmod((root() / f).c_str(), 0444);
    for (const char* d : {"desk", "gfx", "tmp", ""}) chmod((root() / d).c_str(), 0555);
  }
};

// Lists the entries directly in `parent` whose names begin with .tresko-seed-; rfind with position
// 0 tests just the beginning. The tests expect none after a copy, whether it worked or failed. The
// parent must exist, or the iterator throws.
std::vector<std::string> Leftovers(const fs::path& parent) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(parent)) {
    if (e.path().filename().string().rfind(".tresko-seed-", 0) == 0) names.push_back(e.path().filename());
  }
  return names;
}

TEST(SeedStartDir, CopiesTheBundledDirectoryWritableOnceAndNeverOverAnything) {
  Bundled bundled;
  ScratchDir home;
  const fs::path dir = home / "data" / "deeper" / "tresko";  // its parents do not exist yet
  bool seeded = false;
  std::string error;
  ASSERT_TRUE(cli::SeedStartDir(dir, bundled.root(), seeded, error)) << error;
  EXPECT_TRUE(seeded);
  EXPECT_EQ(ReadFile(dir / "tresko.ini"), "12\r\n");
  EXPECT_EQ(ReadFile(dir / "desk" / "boot.txt"), "rem\r\n");
  EXPECT_TRUE(fs::is_directory(dir / "tmp"));
  for (const char* p : {"", "desk", "gfx", "tmp"}) {
    // All three owner bits must be there. The source directories are 0555, so a copy that kept
    // their mode would lack the write bit and the user could add no file.
    EXPECT_EQ(fs::status(dir / p).permissions() & fs::perms::owner_all, fs::perms::owner_all) << p;
  }
  for (const char* p : {"tresko.ini", "desk/boot.txt", "gfx/icon.ico"}) {
    EXPECT_NE(fs::status(dir / p).permissions() & fs::perms::owner_write, fs::perms::none) << p;
  }
  // The parents made on the way are 0700, open to their owner alone.
  EXPECT_EQ(fs::status(home / "data").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(Leftovers(dir.parent_path()).empty());

  // The user's changes stay: a second start copies nothing.
  WriteFile(dir / "tresko.ini", "7\r\n");
  // A deleted file is a change like an edited one: it must not come back from the bundle.
  fs::remove(dir / "gfx" / "icon.ico");
  ASSERT_TRUE(cli::SeedStartDir(dir, bundled.root(), seeded, error)) << error;
  // `seeded` is still true from the first call, so this also shows that the call sets it each
  // time.
  EXPECT_FALSE(seeded);
  EXPECT_EQ(ReadFile(dir / "tresko.ini"), "7\r\n");
  EXPECT_FALSE(fs::exists(dir / "gfx" / "icon.ico"));

  // Anything already there is left as it is.
  struct Existing {
    const char* name;
    void (*make)(const fs::path&);
  };
  // In all three cases the call succeeds with `seeded` false: something already there is no error.
  // The link matters because fs::exists follows links and would report a dangling one as missing.
  const Existing existing[] = {
      {"an empty directory", [](const fs::path& p) { fs::create_directories(p); }},
      {"a file", [](const fs::path& p) { WriteFile(p, "mine"); }},
      {"a link to nowhere", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
  };
  for (const Existing& e : existing) {
    SCOPED_TRACE(e.name);
    // The case's name serves as its parent directory, which keeps the three apart.
    const fs::path other = home / e.name / "tresko";
    fs::create_directories(other.parent_path());
    e.make(other);
    ASSERT_TRUE(cli::SeedStartDir(other, bundled.root(), seeded, error)) << error;
    EXPECT_FALSE(seeded);
    EXPECT_FALSE(fs::exists(other / "tresko.ini"));
    EXPECT_TRUE(Leftovers(other.parent_path()).empty());
  }
}

TEST(SeedStartDir, WhatCannotBeCopiedIsReportedAndLeavesNothing) {
  Bundled bundled;
  ScratchDir home;
  // Starts as true so that the check below proves the failing call cleared it.
  bool seeded = true;
  std::string error;
  EXPECT_FALSE(cli::SeedStartDir(home / "tresko", home / "not-installed", seeded, error));
  EXPECT_FALSE(seeded);
  EXPECT_NE(error.find("there is no bundled start directory at " + (home / "not-installed").string()),
            std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(home / "tresko"));

  // A plain file stands where a parent directory would have to be made, so the failure comes
  // before any copying.
  WriteFile(home / "a-file", "x");
  EXPECT_FALSE(cli::SeedStartDir(home / "a-file" / "data" / "tresko", bundled.root(), seeded, error));
  EXPECT_NE(error.find("cannot make " + (home / "a-file" / "data").string()), std::string::npos) << error;

  // A file the copy cannot read (only where permissions hold: not for root).
  if (geteuid() != 0) {
    // Bundled left this directory without write permission; it is opened again to take one more
    // file.
    chmod((bundled.root() / "desk").c_str(), 0755);
    WriteFile(bundled.root() / "desk" / "secret.txt", "x");
    // With mode 0 even the owner cannot read the file, so the copy fails after it has begun.
    // Neither the target nor a half-filled directory beside it may remain.
    chmod((bundled.root() / "desk" / "secret.txt").c_str(), 0);
    EXPECT_FALSE(cli::SeedStartDir(home / "tresko", bundled.root(), seeded, error));
    EXPECT_NE(error.find("cannot copy"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(home / "tresko"));
    EXPECT_TRUE(Leftovers(home.path()).empty());
  }
}

// ---- Whole runs ----

// The bundled start directory and an empty directory beside it.
struct DemoElsewhere : DemoCopy {
  fs::path elsewhere() const { return dir / "elsewhere"; }
  // The base class is constructed first, so its scratch directory exists by now.
  DemoElsewhere() { fs::create_directories(elsewhere()); }
};

TEST(StartDirRuns, DirStartsTheShellThereAndTakesRelativeNamesFromIt) {
  DemoElsewhere demo;
  // Started elsewhere, where no tresko.ini is: the run ends well only in
  // the start directory --dir names.
  const RunResult r =
      RunHeadless(demo.elsewhere(), Shot(kDesktopReady + 1.5, "desktop.png") + Key(kDesktopReady + 2, "esc"),
                  {"--dir", demo.root().string(), "--screenshot", "last.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both pictures were given relative names, one in the events and one as an option, and both must
  // land in the directory --dir names.
  EXPECT_TRUE(fs::exists(demo.root() / "desktop.png"));
  EXPECT_TRUE(fs::exists(demo.root() / "last.png"));
  EXPECT_TRUE(fs::is_empty(demo.elsewhere()));

  // Run returns to the directory it was called in.
  const fs::path before = fs::current_path();
  // This run happens inside the test's own process, unlike a start directory given in full:
  // ../start is taken from the directory set here. The events file lies beside both directories,
  // so ../esc.txt reaches it from either.
  fs::current_path(demo.elsewhere());
  WriteFile(demo.dir / "esc.txt", Key(kDesktopReady + 2, "esc"));
  EXPECT_EQ(cli::Run({"--headless", "--dir", "../start", "--events", "../esc.txt"}, shell::StartUp), 0);
  EXPECT_EQ(fs::current_path(), demo.elsewhere());
  // The checks above do not stop the test, so this line is reached even if they fail, and later
  // tests keep their working directory.
  fs::current_path(before);
}

TEST(StartDirRuns, BadStartDirectoryOptionsAreRefusedBeforeTheRun) {
  DemoElsewhere demo;
  // Points --user-dir into the scratch directory, so the test cannot touch the real user's data
  // and can check at the end that nothing was made.
  Env xdg("XDG_DATA_HOME", (demo.dir / "data").string());
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--dir", (demo.dir / "missing").string()},
       "tresko: cannot start in " + (demo.dir / "missing").string() + ": No such file or directory"},
      {{"--dir", (demo.root() / "tresko.ini").string()}, ": Not a directory"},
      {{"--max-time", "60", "--dir"}, "--dir needs a value"},
      {{"--dir", ""}, "--dir takes a directory"},
      {{"--dir", demo.root().string(), "--user-dir"}, "--dir and --user-dir each name the start directory"},
      // These tests' program is not installed: there is nothing to copy.
      {{"--user-dir"}, "tresko: there is no bundled start directory at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = RunHeadless(demo.elsewhere(), Key(kDesktopReady + 2, "esc"), c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // An empty trace shows that the refusal came before the machine did anything.
    EXPECT_TRUE(r.traceLines.empty());
  }
  EXPECT_FALSE(fs::exists(demo.dir / "data" / "tresko"));
}

}  // namespace
