// --watch: the files of the start directory the shell reads, watched while
// it runs, so that an author who edits them in an editor of their own sees
// the shell start again with them. Linux's inotify says when something in
// desk/, gfx/ or the start directory changed; a snapshot of those files
// (kind, size, modification time, inode) taken when the watch began tells
// whether anything really did, once the directories have been quiet for a
// moment. So the shell's own comings and goings (DIRLIST.TXT, the empty file
// a missing picture leaves for an instant) and an editor's swap and backup
// files that come and go start nothing. Hidden files, which the shell never
// lists, are not watched.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cli {

class FileWatch {
 public:
  // Starts watching desk/, gfx/ and tresko.ini of the start directory
  // `here` as they are now, on a thread of its own. Run makes one for each
  // start of the shell under --watch.
  explicit FileWatch(const std::string& here);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // The files that changed, named from the start directory on ("desk/x.txt"),
  // once the watch has seen a change; empty before. At its first change the
  // watch asks the running shell to end, as a quit signal does, until
  // SessionEnded has been called.
  std::vector<std::string> Changes();
  // The shell has ended: from now on a change only ends WaitForChange.
  void SessionEnded();
  // Waits for a change and returns it; empty when a quit signal came first.
  std::vector<std::string> WaitForChange();

  // Why the files cannot be watched (no inotify, say), or the empty text.
  const std::string& Error() const { return error_; }

  // The state of the watched files now, by name.
  static std::map<std::string, std::string> Snapshot(const std::string& here);

 private:
  void Watch();

  std::string here_, error_;
  std::map<std::string, std::string> before_;
  int inotify_ = -1;
  int stop_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> changes_;
  bool running_ = true;  // the shell is still running
  std::thread thread_;
};

}  // namespace cli
