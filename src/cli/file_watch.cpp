/*
 * Notices edits by comparing snapshots, with inotify only as the alarm that says when to compare.
 * The constructor records the state and starts a thread in Watch, which sleeps in poll, waits for
 * quiet, takes a new snapshot and, at the first real difference, stores the names and ends. The
 * mutex guards changes_ and running_; a byte in the pipe stop_ lets the destructor end the thread
 * early.
 */
#include "cli/file_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "hosts/native/quit_signals.h"
#include "pc/dos/names.h"

namespace cli {

namespace {

// How long the directories stay quiet before the files are compared: an
// editor's save is several steps (a swap file, a rename, a new mode).
constexpr int kQuietMs = 150;

// IN_CLOSE_WRITE comes when a writer closes the file, not at each write. IN_ONLYDIR is no event:
// it makes adding the watch fail when the path is not a directory.
constexpr uint32_t kEntryEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;

// What tells a file's change: its kind, size, modification time and inode.
std::string Signature(const std::string& path, bool folder) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "missing";
  // A folder's own time changes with every file made and deleted in it.
  if (folder) return S_ISDIR(st.st_mode) ? "folder " + std::to_string(st.st_ino) : "no folder";
  // Only the kind is kept of the mode, so a chmod wakes the thread through IN_ATTRIB but leaves
  // the signature equal.
  return std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino);
}

void Drain(int fd) {
  alignas(inotify_event) char buffer[16384];
  // The descriptor is non-blocking, so read fails once the queue is empty. The events are thrown
  // away, since the snapshots tell what changed.
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

std::map<std::string, std::string> FileWatch::Snapshot(const std::string& here) {
  std::map<std::string, std::string> files;
  const std::string ini = pc::FindEntry(here, "tresko.ini");
  files[ini.empty() ? "tresko.ini" : ini] = Signature(pc::JoinHost(here, ini.empty() ? "tresko.ini" : ini), false);
  for (const char* folder : {"desk", "gfx"}) {
    const std::string name = pc::FindEntry(here, folder);
    const std::string path = pc::JoinHost(here, name.empty() ? folder : name);
    // A missing folder gets an entry too, "gfx/" as "missing" say, so that making it later shows
    // as a change.
    files[(name.empty() ? folder : name) + "/"] = Signature(path, true);
    DIR* dir = name.empty() ? nullptr : opendir(path.c_str());
    if (dir == nullptr) continue;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;  // hidden, like the shell's listing
      files[name + "/" + e->d_name] = Signature(pc::JoinHost(path, e->d_name), false);
    }
    closedir(dir);
  }
  return files;
}

FileWatch::FileWatch(const std::string& here) : here_(here), before_(Snapshot(here)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  if (inotify_add_watch(inotify_, here.c_str(), kEntryEvents) < 0) {
    error_ = here + ": " + std::strerror(errno);
    return;
  }
  for (const char* folder : {"desk", "gfx"}) {
    const std::string name = pc::FindEntry(here, folder);
    if (!name.empty())
      inotify_add_watch(inotify_, pc::JoinHost(here, name).c_str(), kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF);
  }
  // Started last, as the thread reads the descriptors and before_ without a lock.
  thread_ = std::thread([this] { Watch(); });
}

FileWatch::~FileWatch() {
  if (thread_.joinable()) {
    const char stop = 0;
    // The byte wakes the poll in Watch; the join has to come before the descriptors it polls are
    // closed.
    while (write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : {inotify_, stop_[0], stop_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void FileWatch::Watch() {
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    Drain(inotify_);
    for (;;) {
      // Each event starts the wait afresh: with events at 0, 100 and 200 ms the comparison comes
      // at about 350 ms.
      const int ready = poll(fds, 2, kQuietMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || fds[1].revents != 0) return;
      if (ready == 0) break;
      Drain(inotify_);
    }
    const std::map<std::string, std::string> now = Snapshot(here_);
    std::vector<std::string> changes;
    for (const auto& [name, signature] : now) {
      const auto was = before_.find(name);
      if (was == before_.end() || was->second != signature) changes.push_back(name);
    }
    for (const auto& [name, signature] : before_) {
      if (now.find(name) == now.end()) changes.push_back(name);
    }
    if (changes.empty()) continue;  // back as it was: nothing to start again for
    std::sort(changes.begin(), changes.end());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      changes_ = std::move(changes);
      // Asked under the lock, so that once SessionEnded has returned this watch cannot ask for a
      // quit.
      if (running_) hosts::RequestQuit();
    }
    changed_.notify_all();
    return;
  }
}

std::vector<std::string> FileWatch::Changes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_;
}

void FileWatch::SessionEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

std::vector<std::string> FileWatch::WaitForChange() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!changes_.empty()) return changes_;
    if (hosts::TakeQuitSignal()) return {};
    // Nothing notifies changed_ for a quit signal, so the wait wakes every 100 ms to look for one.
    // It releases the lock meanwhile, which lets Watch store its changes.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

}  // namespace cli
