// tresko --check on whole start directories: what it says, its status, and
// that it starts, writes and locks nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/start_dir.h"
#include "robustness/tree_snapshot.h"
#include "scripts/check_desk.h"
#include "scripts/checker.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Drives the whole command through RunCommandLine and compares its output text, exit status and
// the files left on disk. Most tests build a scratch StartDir, put scripts into desk/, run --check
// there and read the CommandResult. The expected statuses are 0 when nothing is found, 1 when
// there are findings and 2 when the command line or the start directory is refused. Tests of what
// gets written compare file contents or take a Snapshot before and after. One test also calls the
// checker's functions in process, to hold their answers against the command's.
TEST(CheckCommand, TheBundledStartDirectoriesFindNothing) {
  for (const char* bundled : {"demo", "demo-320x200"}) {
    SCOPED_TRACE(bundled);
    // The check runs in the source tree itself, not on a copy, so this test leans on --check
    // writing nothing.
    const fs::path dir = fs::path(TRESKO_SOURCE_DIR) / bundled;
    ASSERT_TRUE(fs::is_directory(dir));
    CommandResult r = RunCommandLine(dir, {"--check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Equal only when `checked` stands at offset 0: a finding printed first would make the
    // substring shorter than the output.
    EXPECT_EQ(r.out.substr(r.out.find("checked")), r.out) << "findings before the summary";
    EXPECT_NE(r.out.find(": nothing found\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// Every file of desk/ in the desktop's order, boot.txt first, each finding
// as FILE:LINE: message, then the summary.
TEST(CheckCommand, ADeskIsReportedFileByFile) {
  StartDir start;
  start.Desk("boot.txt", "newwin 1 10 10 welcome\nPRINT hi\n");
  start.Desk("notes.md", "some notes\n");
  // Windows reach 320 columns and 200 rows past their corner. With two open before it this one
  // moves by 100 to (340, 280), so it reaches column 660 and row 480. The advice in the message
  // comes from four windows open before: 639 - 320 - 200 = 119 and 479 - 200 - 200 = 79.
  start.Desk("hi.txt", "newwin 0 240 180 hi\nprint Hi there\n");
  start.Desk("fine.txt", "newwin 1 100 100 fine\nprint 10 40 ok 4\n");
  CommandResult r = RunCommandLine(start.root(), {"--check"});
  EXPECT_EQ(r.status, 1);
  // The exact text also fixes the order of the files and the counts. fine.txt is checked but
  // prints nothing, and notes.md adds a finding without counting as a script: three scripts, and 1
  // + 2 + 1 = 4 findings.
  EXPECT_EQ(r.out,
            "desk/boot.txt:2: `PRINT` is no keyword, and no goto names this line: it is skipped; keywords are lower "
            "case: `print`\n"
            "desk/hi.txt:1: the window leaves the 640 x 480 screen with 2 windows open before it: it cascades to "
            "(340, 280), where it reaches past the right edge (to column 660 of 639) and below the bottom (to row 480 "
            "of 479); kinds 0 and 2 move 50 pixels right and down for each window open before them, and from x 119 "
            "and y 79 or less it fits wherever it cascades to\n"
            "desk/hi.txt:2: prints only `Hi`: a blank or a comma ends the text, so `there` is dropped; write the byte "
            "255 for each blank, which draws nothing and moves on as a blank does: `Hi\\xffthere`\n"
            "desk/notes.md: never runs: its icon NOTES loads desk\\NOTES.txt, and there is no such script, so a click "
            "on it only beeps; a script's name ends in .txt\n"
            "checked 3 scripts: 4 findings\n");
  EXPECT_EQ(r.err, "");
}

// Each case gets a fresh start directory and looks for one passage of the report, because a case
// may rightly produce other findings too.
TEST(CheckCommand, FilesThatTheDesktopCannotRun) {
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, std::string>> desk;
    std::vector<std::string> config;
    std::string says;
  };
  // Six names here make seven files with the boot.txt that StartDir brings. boot.txt comes first,
  // so c.txt is number 4 and d.txt number 5. The icons step down by 60 rows: number 4 at row 180
  // is cut off by a screen of 200 rows, and number 5 at row 240 is wholly off it.
  std::vector<std::pair<std::string, std::string>> seven;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) seven.emplace_back(std::string(name) + ".txt", "beep\n");
  const Case cases[] = {
      {"a file beside the script of its name",
       {{"notes.md", "x"}, {"notes.txt", "beep\n"}},
       PlainConfig(),
       "desk/notes.md: never runs: its icon NOTES runs desk/notes.txt instead\n"},
      {"an empty script",
       {{"empty.txt", ""}},
       PlainConfig(),
       "desk/empty.txt:1: the script is empty: it cannot be loaded, and a click on its icon only beeps\n"},
      {"icons below the small screen", seven, PlainConfig(7),
       "desk/c.txt:1: its icon, the desktop's number 4, stands at (30, 180), cut off by the edge of the 320 x 200 "
       "screen with its label\n"
       "desk/d.txt:1: never runs: its icon, the desktop's number 5, stands at (30, 240), off the 320 x 200 screen, "
       "where no click reaches it\n"},
      {"a display mode the shell cannot show",
       {},
       {"13"},
       "tresko.ini:1: the display mode, its first entry, reads as 13: only 12 (640 x 480) and 7 (320 x 200) exist, "
       "and the shell ends with a run-time error\n"},
      {"no entry in tresko.ini",
       {},
       {"' a comment"},
       "tresko.ini:1: it has no entry, so no display mode: only 12 (640 x 480) and 7 (320 x 200) exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StartDir start;
    // The configuration decides which screen the icons are measured against, so it is a part of
    // each case like the desk's files.
    start.Config(c.config);
    for (const auto& [name, text] : c.desk) start.Desk(name, text);
    CommandResult r = RunCommandLine(start.root(), {"--check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // Without tresko.ini or the boot script the shell cannot start at all.
  StartDir bare;
  // Both files go at once, to show that the check carries on after the first missing one and
  // reports the second too. A missing boot script is a finding but is not counted as checked,
  // hence 0 scripts and 2 findings.
  fs::remove(bare / "tresko.ini");
  fs::remove(bare / "desk" / "boot.txt");
  CommandResult r = RunCommandLine(bare.root(), {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "tresko.ini: missing or unreadable: the shell ends with a run-time error at start-up\n"
            "desk/boot.txt: missing or unreadable: the shell ends with a run-time error at start-up\n"
            "checked 0 scripts: 2 findings\n");
}

// The web page's editor asks about one file with its text: it hears what
// the whole desk's check says of that file.
TEST(CheckCommand, OneFileOfTheDeskAsTheWholeCheckSeesIt) {
  StartDir start;
  // The same mode has to be passed by hand to CheckDeskEntry and to ScriptSetting below; a
  // different number there would measure the icons against another screen.
  start.Config(PlainConfig(7));
  for (const char* name : {"a", "b", "c", "e", "f"}) start.Desk(std::string(name) + ".txt", "beep\n");
  start.Desk("d.txt", "PRINT x\n");     // off the small screen, and a finding of its own
  start.Desk("notes.md", "PRINT x\n");  // no script: its text is never read
  start.Desk("a.md", "beep\n");         // its icon runs a.txt
  const CommandResult r = RunCommandLine(start.root(), {"--check"});
  const fs::path before = fs::current_path();
  // CheckDeskEntry is given only a file name, so the start directory must be the current one while
  // it is called. The loop uses EXPECT and not ASSERT: an early return would leave the later tests
  // running inside a scratch directory.
  fs::current_path(start.root());
  int wholeFile = 0, numbered = 0;
  for (const std::string name : {"boot.txt", "a.md", "a.txt", "c.txt", "d.txt", "notes.md", "none.txt"}) {
    SCOPED_TRACE(name);
    std::string expected;
    // The colon at the end lets the prefix match both `desk/a.md: ...` for a whole file and
    // `desk/c.txt:1: ...` for a line, while the summary matches no prefix.
    const std::string prefix = "desk/" + name + ":";
    // Takes the report apart line by line, keeping each newline so that the pieces can be compared
    // with `found`. The step to `end + 1` relies on the last line ending in a newline as well.
    for (size_t at = 0; at < r.out.size();) {
      const size_t end = r.out.find('\n', at);
      const std::string line = r.out.substr(at, end - at + 1);
      if (line.starts_with(prefix)) expected += line;
      at = end + 1;
    }
    bool ownScript = false;
    std::string found;
    for (const shell::Finding& f : shell::CheckDeskEntry(name, 7, ownScript)) {
      found += "desk/" + name + (f.line > 0 ? ":" + std::to_string(f.line) : "") + ": " + f.message + "\n";
      ++(f.line > 0 ? numbered : wholeFile);
    }
    // ownScript tells whether a click runs this very file. It is also true for none.txt, which
    // does not exist, so the text is read only after a separate test for the file.
    EXPECT_EQ(ownScript, name != "notes.md" && name != "a.md");
    if (ownScript && fs::exists(start / "desk" / name)) {
      shell::ScriptSetting setting;
      setting.mode = 7;
      setting.boot = shell::IsBootScript(name);
      // The script's findings are added after those about the icon, in the order the command
      // prints them. For d.txt that is first the icon off the screen, then the `PRINT` line.
      for (const shell::Finding& f : shell::CheckScript(ReadFile(start / "desk" / name), setting)) {
        found += "desk/" + name + ":" + std::to_string(f.line) + ": " + f.message + "\n";
      }
    }
    EXPECT_EQ(found, expected);
  }
  fs::current_path(before);
  // Keeps the comparison from passing on empty strings alone: a.md and notes.md give the two
  // findings on whole files, c.txt and d.txt the two numbered ones about icons.
  EXPECT_EQ(wholeFile, 2);
  EXPECT_EQ(numbered, 2);
}

// Named scripts are taken from the start directory, --dir's too.
TEST(CheckCommand, NamedScripts) {
  StartDir start;
  start.Desk("good.txt", "newwin 1 0 0 good\n");
  start.Desk("bad.txt", "newwin 1 0 0 bad\nprin x\n");
  // Started one level above the start directory: desk/good.txt is found only if the name is taken
  // relative to --dir and not to the current directory.
  CommandResult r = RunCommandLine(start.dir.path(), {"--check", "desk/good.txt", "--dir", "start"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "checked 1 script: nothing found\n");
  // A named script that cannot be read is a finding and does not stop the run. Unlike a missing
  // boot.txt in a check of the whole desk, it is counted among the scripts checked.
  r = RunCommandLine(start.root(), {"--check", "desk/bad.txt", "desk/none.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "desk/bad.txt:2: `prin` is no keyword, and no goto names this line: it is skipped (`print`?)\n"
            "desk/none.txt: cannot be read: No such file or directory\n"
            "checked 2 scripts: 2 findings\n");
}

TEST(CheckCommand, NothingIsWrittenStartedOrLocked) {
  DemoCopy demo;
  WriteFile(demo.root() / "desk" / "odd.txt", "PRINT x\n");
  // Taken after odd.txt is written, so that file is no difference, and over the whole scratch
  // tree, so that something written beside the start directory would show as well.
  const robustness::Snapshot before = robustness::Take(demo.dir.path());
  // A shell holds the start directory: another cannot start there, the
  // checker reads it all the same.
  cli::StartDirLock lock;
  std::string error;
  const pc::HostDir held(open(demo.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), demo.root().string());
  ASSERT_TRUE(lock.Take(held, error)) << error;
  // Shows that the lock is really held: without this refusal, the check passing below would say
  // nothing about locks.
  RunResult run = RunHeadless(demo.root(), Key(kDesktopReady + 1, "esc"));
  EXPECT_EQ(run.status, 2) << run.err;
  CommandResult r = RunCommandLine(demo.root(), {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("desk/odd.txt:1:"), std::string::npos) << r.out;
  // These three files come from RunHeadless and not from the checker. They must go before the
  // second snapshot, because the comparison there ignores no path.
  fs::remove(demo.dir.path() / "events.txt");
  fs::remove(demo.dir.path() / "trace.txt");
  fs::remove(demo.dir.path() / "stderr.txt");
  const std::vector<std::string> changed =
      robustness::Differences(before, robustness::Take(demo.dir.path()), [](const std::string&) { return false; });
  EXPECT_TRUE(changed.empty()) << changed.front();
}

// --check --fix writes the fixes that are certain and keeps every other
// byte: the line ends, the lines it cannot fix, the file's permissions.
TEST(CheckCommand, FixWritesTheCertainFixes) {
  StartDir start;
  // One line for each rule: a title of two words, a capital keyword with a comma in its text, a
  // misspelling that can only be guessed at, a tab for a blank, and a number with a unit. CR LF
  // and LF are mixed and the last line has no line end, so any tidying of line ends would show.
  const std::string script =
      "newwin 0 10 10 my window\r\n"
      "PRINT Hi there, friend\r\n"
      "prnt x\n"
      "print\tok\n"
      "sleep 10px";
  start.Desk("mine.txt", script);
  fs::permissions(start / "desk" / "mine.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  CommandResult r = RunCommandLine(start.root(), {"--check", "--fix"});
  // Still 1 although three lines were fixed: the status follows the two findings that remain.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "desk/mine.txt:1: fixed: `newwin 0 10 10 my window` is now `newwin 0 10 10 my\\xffwindow`\n"
            "desk/mine.txt:2: fixed: `PRINT Hi there, friend` is now `print Hi\\xffthere\\xfffriend`\n"
            "desk/mine.txt:4: fixed: `print\\x09ok` is now `print ok`\n"
            "desk/mine.txt:3: `prnt` is no keyword, and no goto names this line: it is skipped (`print`?)\n"
            "desk/mine.txt:5: SECONDS `10px` reads as 10: the number ends before `px`\n"
            "checked 2 scripts: fixed 3 lines in 1 script, 2 findings\n");
  EXPECT_EQ(ReadFile(start / "desk" / "mine.txt"),
            "newwin 0 10 10 my\xffwindow\r\n"
            "print Hi\xffthere\xff"
            "friend\r\n"
            "prnt x\n"
            "print ok\n"
            "sleep 10px");
  EXPECT_EQ(fs::status(start / "desk" / "mine.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Nothing is left to fix, and no file of its own is left behind.
  r = RunCommandLine(start.root(), {"--check", "--fix", "desk/mine.txt"});
  // A second run must find its own fixes correct; the two lines left alone may still be reported,
  // only not as fixed.
  EXPECT_EQ(r.out.find("fixed"), std::string::npos) << r.out;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(start / "desk")) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"boot.txt", "mine.txt"}));
}

TEST(CheckCommand, FixWritesNothingItCannotBeSureOf) {
  StartDir start;
  // The print runs in a text window and in a grey one: no one spelling
  // does what it means in both.
  start.Desk("both.txt", "newwin 0 10 10 a\ntop\nprint two words 4\nnewwin 1 10 10 b\ngoto top\n");
  ScratchDir outside;
  WriteFile(outside / "away.txt", "PRINT x\n");
  // The target holds a line that --fix would otherwise correct, so it stays unchanged because of
  // the link and not for want of a fix.
  fs::create_symlink(outside / "away.txt", start / "desk" / "linked.txt");
  const std::string both = ReadFile(start / "desk" / "both.txt");
  CommandResult r = RunCommandLine(start.root(), {"--check", "--fix"});
  // The backquote matters: it follows `fixed: ` only where a rewritten line is reported, while the
  // refusals read `not fixed: it ...`.
  EXPECT_EQ(r.out.find("fixed: `"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("desk/linked.txt: not fixed: it is a link, and --fix writes nothing through one\n"),
            std::string::npos)
      << r.out;
  // Names the outside file directly, so that its place is the reason for the refusal and no link
  // is involved.
  r = RunCommandLine(start.root(), {"--check", "--fix", (outside / "away.txt").string()});
  EXPECT_NE(r.out.find("not fixed: it lies outside the start directory, where --fix writes nothing\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(start / "desk" / "both.txt"), both);
  EXPECT_EQ(ReadFile(outside / "away.txt"), "PRINT x\n");
  r = RunCommandLine(start.root(), {"--fix"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--fix goes with --check"), std::string::npos) << r.err;
}

TEST(CheckCommand, OptionsOfARunAreRefused) {
  StartDir start;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--check", "--headless"}, {"--check", "--trace", "t.txt"}, {"--check", "--watch"}}) {
    CommandResult r = RunCommandLine(start.root(), args);
    EXPECT_EQ(r.status, 2) << args[1];
    // One line, and the usage line of --check alone.
    EXPECT_EQ(r.err,
              "tresko: --check reads the scripts and starts nothing: only --fix, --dir or --user-dir go with it\n"
              "usage: tresko --check [SCRIPT...] [--fix] [--dir DIR | --user-dir]\n");
  }
  CommandResult r = RunCommandLine(start.root(), {"desk/boot.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option desk/boot.txt"), std::string::npos) << r.err;
}

// The user's own start directory is checked where it is, never made.
TEST(CheckCommand, TheUsersStartDirectoryIsNeverMade) {
  ScratchDir home;
  const char* old = getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the string getenv returned. Afterwards `old` serves
  // only to tell a variable that was unset from one that was set, even to nothing.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  CommandResult r = RunCommandLine(home.path(), {"--check", "--user-dir"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tresko: your start directory " + (home.path() / "tresko").string() +
                       " is not there yet: tresko --user-dir makes it\n");
  EXPECT_FALSE(fs::exists(home.path() / "tresko"));
  // The same command on a directory that does exist: this shows that the refusal above was about
  // the missing directory and not about --user-dir itself.
  fs::copy(fs::path(TRESKO_SOURCE_DIR) / "demo", home.path() / "tresko", fs::copy_options::recursive);
  r = RunCommandLine(home.path(), {"--check", "--user-dir"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The environment belongs to the whole test process, so the variable is put back, or removed if
  // it was not set, before other tests run.
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
