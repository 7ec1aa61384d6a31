// The outputs a hostile or unlucky user names: inside tmp/, which the shell
// empties at its end, however the name is spelled, or among the files it
// reads (desk/, gfx/, tresko.ini); two outputs, or an output
// and the event file, that are one file; a pipe whose reader has gone. Each
// is refused before the run touching nothing, or, once the run has begun, is
// a lost output: the shell runs on to its own end and the status says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "robustness/tree_snapshot.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// The words of a case: "START" stands for the start directory, "OUT" for a
// scratch directory beside it.
struct Spelled {
  fs::path start, out;
  std::string operator()(std::string text) const {
    for (const auto& [word, path] : {std::pair{"START", start}, std::pair{"OUT", out}}) {
      for (size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, std::string(word).size(), path);
    }
    return text;
  }
  std::vector<std::string> operator()(const std::vector<std::string>& words) const {
    std::vector<std::string> all;
    for (const std::string& w : words) all.push_back((*this)(w));
    return all;
  }
};

TEST(Outputs, ThoseTheShellWouldDeleteAreRefusedBeforeTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string events;       // before the Escape
    std::string message;      // after "tresko: "
    const char* tmp = "tmp";  // the start directory's folder, as the host spells it
  };
  const std::string empties = " would be in tmp/, which the shell empties when it ends: name a file outside it";
  const Case cases[] = {
      {"as tmp/ spells it", {"--record", "tmp/s.rec"}, "", "the recording tmp/s.rec" + empties},
      {"through ..", {"--trace", "./tmp/../tmp/t.txt"}, "", "the trace ./tmp/../tmp/t.txt" + empties},
      {"by its absolute path", {"--video", "START/tmp/v.gif"}, "", "the video START/tmp/v.gif" + empties},
      {"through a link to tmp/",
       {"--screenshot", "OUT/tmp-link/end.png"},
       "",
       "the screenshot OUT/tmp-link/end.png" + empties},
      {"a link to a file not yet in tmp/",
       {"--record", "OUT/dangling.rec"},
       "",
       "the recording OUT/dangling.rec" + empties},
      {"in another case, as the shell finds its folder",
       {"--trace", "TMP/t.txt"},
       "",
       "the trace TMP/t.txt" + empties,
       "TMP"},
      {"an event file's shot",
       {},
       Shot(kDesktopReady + 1, "tmp/shot.png"),
       "OUT/events.txt: line 1: the shot tmp/shot.png" + empties},
      {"the listing the shell writes and deletes",
       {"--trace", "dirlist.txt"},
       "",
       "the trace dirlist.txt would be the shell's listing DIRLIST.TXT, which it writes and deletes as it starts: "
       "name another file"},
      {"among the scripts, where it would be an icon",
       {"--trace", "desk/t.txt"},
       "",
       "the trace desk/t.txt would be in desk/, where every file is a script and an icon of the desktop: name a "
       "file outside it"},
      {"over a picture",
       {"--screenshot", "gfx/back.bmp"},
       "",
       "the screenshot gfx/back.bmp would be in gfx/, which holds the shell's pictures: name a file outside it"},
      {"over the configuration",
       {"--record", "Tresko.INI"},
       "",
       "the recording Tresko.INI would be the shell's configuration tresko.ini: name another file"},
      {"the listing as the event file",
       {"--events", "DirList.txt"},
       "",
       "the event file DirList.txt would be the shell's listing DIRLIST.TXT, which it writes and deletes as it "
       "starts: name another file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    const Spelled spelled{start.root(), start.dir.path()};
    if (std::string(c.tmp) != "tmp") fs::rename(start / "tmp", start / c.tmp);
    fs::create_directory_symlink(start / c.tmp, start.dir / "tmp-link");
    fs::create_symlink(start / c.tmp / "new.rec", start.dir / "dangling.rec");
    WriteFile(start / c.tmp / "old.tmp", "left over");
    WriteFile(start / "DirList.txt", Key(kDesktopReady + 2, "esc"));
    const robustness::Snapshot before = robustness::Take(start.root());
    RunResult r = RunHeadless(start.root(), c.events + Key(kDesktopReady + 2, "esc"), spelled(c.options));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: " + spelled(c.message) + "\n");
    EXPECT_TRUE(r.traceLines.empty()) << r.trace;
    const std::vector<std::string> changed =
        robustness::Differences(before, robustness::Take(start.root()), [](const std::string&) { return false; });
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// Two names for one file: refused, and the file stays as it was. Special
// files may be named twice, and a shot's name may come back (each shot is
// a whole picture).
TEST(Outputs, TwoNamesForOneFileAreRefusedTouchingNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string events;   // before the Escape
    std::string message;  // after "tresko: "; empty: the run goes ahead
  };
  const std::string own = ": each output needs a file of its own";
  const Case cases[] = {
      {"trace and recording",
       {"--trace", "OUT/f", "--record", "OUT/f"},
       "",
       "the recording OUT/f is the same file as the trace OUT/f" + own},
      {"spelled two ways, not there yet",
       {"--trace", "OUT/new", "--record", "OUT/x/../new"},
       "",
       "the recording OUT/x/../new is the same file as the trace OUT/new" + own},
      {"video and recording",
       {"--video", "OUT/f", "--record", "OUT/f"},
       "",
       "the video OUT/f is the same file as the recording OUT/f" + own},
      {"trace and screenshot",
       {"--trace", "OUT/f", "--screenshot", "OUT/f"},
       "",
       "the screenshot OUT/f is the same file as the trace OUT/f" + own},
      {"a hard link",
       {"--record", "OUT/f", "--video", "OUT/hard"},
       "",
       "the video OUT/hard is the same file as the recording OUT/f" + own},
      {"a symbolic link",
       {"--record", "OUT/soft", "--trace", "OUT/f"},
       "",
       "the recording OUT/soft is the same file as the trace OUT/f" + own},
      {"the event file written over",
       {"--events", "OUT/f", "--trace", "OUT/f"},
       "",
       "the trace OUT/f is the same file as the event file OUT/f: the run would write over what it reads"},
      {"a shot over the trace",
       {"--trace", "OUT/f"},
       Shot(kDesktopReady + 1, "OUT/f"),
       "OUT/events.txt: line 1: the shot OUT/f is the same file as the trace OUT/f" + own},
      {"a shot over the event file",
       {},
       Shot(kDesktopReady + 1, "OUT/events.txt"),
       "OUT/events.txt: line 1: the shot OUT/events.txt is the same file as the event file OUT/events.txt: the run "
       "would write over what it reads"},
      {"special files twice", {"--trace", "/dev/null", "--record", "/dev/null", "--video", "/dev/null"}, "", ""},
      {"one shot's name twice", {}, Shot(kDesktopReady + 1, "OUT/s.png") + Shot(kDesktopReady + 1.5, "OUT/s.png"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    const Spelled spelled{start.root(), start.dir.path()};
    fs::create_directory(start.dir / "x");
    WriteFile(start.dir / "f", Key(kDesktopReady + 2, "esc"));  // an event file too
    fs::create_hard_link(start.dir / "f", start.dir / "hard");
    fs::create_symlink(start.dir / "f", start.dir / "soft");
    const robustness::Snapshot before = robustness::Take(start.dir.path());
    // The helper writes the event text to OUT/events.txt, which a case may
    // name again.
    RunResult r = RunHeadless(start.root(), spelled(c.events) + Key(kDesktopReady + 2, "esc"), spelled(c.options));
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: " + spelled(c.message) + "\n");
    // Nothing but the files the helper writes itself.
    const std::vector<std::string> changed =
        robustness::Differences(before, robustness::Take(start.dir.path()),
                                [](const std::string& p) { return p == "events.txt" || p == "stderr.txt"; });
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// An output that is one of the files the shell reads, reached another way
// than by its name: refused, and the input stays as it was.
TEST(Outputs, InputsReachedAnotherWayAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string events;  // before the Escape
    std::string input;   // what the message names
  };
  const Case cases[] = {
      {"a hard link to the configuration", {"--trace", "OUT/ini"}, "", "tresko.ini"},
      {"a hard link to a script", {"--record", "OUT/script"}, "", "desk/boot.txt"},
      {"a hard link to a picture", {"--screenshot", "OUT/picture"}, "", "gfx/back.bmp"},
      {"a shot over a picture", {}, Shot(kDesktopReady + 1, "OUT/picture"), "gfx/back.bmp"},
      {"the file a linked script leads to", {"--video", "OUT/kept.txt"}, "", "desk/kept.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    const Spelled spelled{start.root(), start.dir.path()};
    WriteFile(start / "gfx" / "back.bmp", "BM the user's picture");
    fs::create_hard_link(start / "tresko.ini", start.dir / "ini");
    fs::create_hard_link(start / "desk" / "boot.txt", start.dir / "script");
    fs::create_hard_link(start / "gfx" / "back.bmp", start.dir / "picture");
    WriteFile(start.dir / "kept.txt", "rem a script kept elsewhere\r\n");
    fs::create_symlink(start.dir / "kept.txt", start / "desk" / "kept.txt");
    const robustness::Snapshot before = robustness::Take(start.dir.path());
    RunResult r = RunHeadless(start.root(), spelled(c.events) + Key(kDesktopReady + 2, "esc"), spelled(c.options));
    EXPECT_EQ(r.status, 2);
    const std::string output = c.options.empty() ? "OUT/events.txt: line 1: the shot OUT/picture"
                               : std::string(c.options[0]) == "--trace"  ? "the trace OUT/ini"
                               : std::string(c.options[0]) == "--record" ? "the recording OUT/script"
                               : std::string(c.options[0]) == "--video"  ? "the video OUT/kept.txt"
                                                                          : "the screenshot OUT/picture";
    EXPECT_EQ(r.err, "tresko: " + spelled(output) + " is the same file as " + c.input +
                         ", which the shell reads: name another file\n");
    const std::vector<std::string> changed =
        robustness::Differences(before, robustness::Take(start.dir.path()),
                                [](const std::string& p) { return p == "events.txt" || p == "stderr.txt"; });
    EXPECT_TRUE(changed.empty()) << changed.front();
  }
}

// An event file in tmp/ would be deleted at the end of its own replay.
TEST(Outputs, AnEventFileInTmpIsRefused) {
  StartDir start;
  WriteFile(start / "tmp" / "replay.rec", Key(kDesktopReady + 2, "esc"));
  const robustness::Snapshot before = robustness::Take(start.root());
  RunResult r = RunHeadless(start.root(), "", {"--events", "tmp/replay.rec"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tresko: the event file tmp/replay.rec is in tmp/, which the shell empties when it ends: name a file "
            "outside it\n");
  EXPECT_TRUE(robustness::Differences(before, robustness::Take(start.root()), [](const std::string&) {
                return false;
              }).empty());
}

// A pipe whose reader has gone fails a write as a full disk does: the shell
// runs on to its end, tmp/ is emptied, and status 4 names the output.
TEST(Outputs, APipeWithoutAReaderIsAnOutputLost) {
  struct Case {
    const char* option;   // or "shot", in the event file
    std::string message;  // PIPE stands for the pipe's name
  };
  const Case cases[] = {
      {"--trace", "the trace PIPE could not be written: Broken pipe"},
      {"--record", "the recording PIPE could not be written: Broken pipe"},
      {"--video", "video PIPE: Write failed (disk full?)"},
      {"--screenshot", "screenshot PIPE: Broken pipe"},
      {"shot", "screenshot PIPE: Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    StartDir start;
    start.Desk("boot.txt", "newwin 0 10 10 t\r\n");  // a window, whose files tmp/ holds until the end
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const std::string pipeName = "/dev/fd/" + std::to_string(ends[1]);
    std::vector<std::string> options;
    std::string events = Key(kDesktopReady + 2, "esc");
    if (std::string(c.option) == "shot") {
      events = Shot(kDesktopReady + 1, pipeName) + events;
    } else {
      options = {c.option, pipeName};
    }
    RunResult r = RunHeadless(start.root(), events, options);
    close(ends[1]);
    std::string message = c.message;
    message.replace(message.find("PIPE"), 4, pipeName);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "tresko: " + message + "\ntresko: the run itself ended with status 0\n");
    EXPECT_TRUE(fs::is_empty(start / "tmp"));
    if (std::string(c.option) != "--trace") {
      EXPECT_EQ(r.Whats().back(), "exit 0");
    }
  }
}

}  // namespace
