#include "pc/session/events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "pc/dos/trim.h"
#include "pc/session/frame_checksum.h"
#include "pc/session/keys.h"

namespace pc {
namespace {

bool IsPrintable(char c) { return c >= 32 && c <= 126; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Loops rather than find_first_of: every line is read more than once.
std::string_view Word(std::string_view& rest) {
  size_t a = 0;
  while (a < rest.size() && IsBlank(rest[a])) ++a;
  size_t b = a;
  while (b < rest.size() && !IsBlank(rest[b])) ++b;
  const std::string_view word = rest.substr(a, b - a);
  rest.remove_prefix(b);
  return word;
}

// Non-negative decimal seconds, at most 1,000,000,000, to microseconds.
bool ParseTime(std::string_view text, int64_t& us) {
  if (text.empty()) return false;
  int64_t whole = 0, fraction = 0, scale = 1000000;
  size_t i = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    if (whole > 1000000000) return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      if (scale > 1) {
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
    }
  }
  if (!digits || i != text.size()) return false;
  us = whole * 1000000 + fraction;
  return true;
}

bool ParseInt(std::string_view text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  size_t i = 0;
  bool negative = text[0] == '-';
  if (negative) i = 1;
  if (i == text.size()) return false;
  int v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

bool ParseButton(std::string_view name, int& button) {
  if (name == "left") button = 1;
  else if (name == "right") button = 2;
  else if (name == "middle") button = 4;
  else return false;
  return true;
}

// "X Y [BUTTON]" of a click: its pointer move, its button.
bool ParseClick(std::string_view rest, ScriptedEvent& event) {
  event.kind = EventKind::Click;
  event.input.kind = InputKind::PointerMove;
  event.input.button = 1;
  if (!ParseInt(Word(rest), event.input.x) || !ParseInt(Word(rest), event.input.y)) return false;
  const std::string_view button = Word(rest);
  if (!button.empty() && !ParseButton(button, event.input.button)) return false;
  return Trim(rest, kSpaceOrTab).empty();
}

// The line without its comment: "#" at the start or after a blank. The
// blanks before a comment belong to it, not to a typed text.
std::string_view StripComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      line = line.substr(0, i);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      return line;
    }
  }
  return line;
}

// "C:S", character and scan code in decimal, 0 to 255 each: a key that has
// no name.
bool ParseKeyCode(std::string_view text, InputEvent& key) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  int values[2];
  std::string_view parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    if (parts[i].size() > 3) return false;
    values[i] = 0;
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return false;
      values[i] = values[i] * 10 + (c - '0');
    }
    if (values[i] > 255) return false;
  }
  key = InputEvent{};
  key.kind = InputKind::Key;
  key.character = values[0];
  key.scan = values[1];
  return true;
}

// HH:MM:SS with up to six decimals, to seconds since midnight: the whole
// seconds plus the microseconds over a million, as the window host reckons.
bool ParseStartTime(std::string_view text, double& seconds) {
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
  auto two = [&](size_t at, int& v) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
    v = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  int h, m, s;
  if (!two(0, h) || !two(3, m) || !two(6, s) || h > 23 || m > 59 || s > 59) return false;
  int64_t micro = 0;
  if (text.size() > 8) {
    if (text[8] != '.' || text.size() == 9 || text.size() > 15) return false;
    int64_t scale = 100000;
    for (size_t i = 9; i < text.size(); ++i, scale /= 10) {
      if (text[i] < '0' || text[i] > '9') return false;
      micro += (text[i] - '0') * scale;
    }
  }
  seconds = h * 3600 + m * 60 + s + static_cast<double>(micro) / 1e6;
  return true;
}

// One line of an event file, without its line end: an event (`isEvent`,
// with its text in `text` for a Type or Shot), a header line (applied to
// `header`), or nothing (blank, a comment). False, with "line N: why" in
// `error`, for a malformed line. A new verb is one more branch here.
bool ParseLine(std::string_view line, int64_t lineNumber, EventFileHeader& header, ScriptedEvent& event,
               std::string_view& text, bool& isEvent, std::string& error) {
  isEvent = false;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = StripComment(line);
  std::string_view rest = line;
  std::string_view at = Word(rest);
  if (at.empty()) return true;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  if (at == "start-time" || at == "no-mouse") {
    if (at == "no-mouse") {
      header.noMouse = true;
    } else if (!ParseStartTime(Word(rest), header.startTimeOfDay)) {
      return fail("start-time takes HH:MM:SS with up to six decimals");
    } else {
      header.hasStartTime = true;
    }
    if (!Trim(rest, kSpaceOrTab).empty()) return fail("unexpected text after " + std::string(at));
    return true;
  }
  if (at != "at") return fail("expected \"at T ...\"");
  event = ScriptedEvent{};
  event.line = static_cast<int>(std::min<int64_t>(lineNumber, std::numeric_limits<int>::max()));
  text = {};
  if (!ParseTime(Word(rest), event.time)) return fail("bad time");
  std::string_view verb = Word(rest);
  if (verb == "move") {
    event.input.kind = InputKind::PointerMove;
    if (!ParseInt(Word(rest), event.input.x) || !ParseInt(Word(rest), event.input.y)) {
      return fail("move needs X and Y");
    }
    if (!Trim(rest, kSpaceOrTab).empty()) return fail("unexpected text after move");
  } else if (verb == "press" || verb == "release") {
    event.input.kind = verb == "press" ? InputKind::ButtonDown : InputKind::ButtonUp;
    if (!ParseButton(Word(rest), event.input.button)) return fail("button must be left, right or middle");
    if (!Trim(rest, kSpaceOrTab).empty()) return fail("unexpected text after the button");
  } else if (verb == "click") {
    if (!ParseClick(rest, event)) return fail("click needs X and Y, and a button (left, right or middle) may follow");
  } else if (verb == "key") {
    std::string_view name = Word(rest);
    if (!KeyByName(name, event.input) && !ParseKeyCode(name, event.input)) {
      return fail("unknown key \"" + std::string(name) + "\": the names are " + KeyNames() +
                  ", or C:S, a character and scan code in decimal");
    }
    if (!Trim(rest, kSpaceOrTab).empty()) return fail("unexpected text after the key");
  } else if (verb == "type") {
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
    if (rest.empty()) return fail("type needs a text");
    if (!std::all_of(rest.begin(), rest.end(), IsPrintable)) return fail("type takes printable characters only");
    event.kind = EventKind::Type;
    text = rest;
  } else if (verb == "shot") {
    std::string_view file = Trim(rest, kSpaceOrTab);
    if (file.empty()) return fail("shot needs a file");
    event.kind = EventKind::Shot;
    text = file;
  } else if (verb == "check") {
    std::string_view hex = Word(rest);
    if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
      return fail("check takes 8 hex digits");
    }
    if (!Trim(rest, kSpaceOrTab).empty()) return fail("unexpected text after the check");
    event.kind = EventKind::Check;
    event.checksum = static_cast<uint32_t>(std::strtoul(std::string(hex).c_str(), nullptr, 16));
  } else if (verb == "quit") {
    event.input.kind = InputKind::Quit;
    if (!Trim(rest, kSpaceOrTab).empty()) return fail("unexpected text after quit");
  } else {
    return fail("unknown event \"" + std::string(verb) + "\"");
  }
  isEvent = true;
  return true;
}

// Takes an event file line by line into a script held whole.
class Parser {
 public:
  Parser(EventScript& script, ShotCheck checkShot) : script_(script), checkShot_(std::move(checkShot)) {
    script_.events.clear();
    script_.text.clear();
    script_.header = EventFileHeader{};
  }

  // False, with `error` set, for a malformed line.
  bool Line(std::string_view line, std::string& error) {
    ScriptedEvent event;
    std::string_view text;
    bool isEvent = false;
    if (!ParseLine(line, ++lineNumber_, script_.header, event, text, isEvent, error)) return false;
    if (!isEvent) return true;
    if (std::string why; event.kind == EventKind::Shot && checkShot_ && !checkShot_(text, why)) {
      error = "line " + std::to_string(lineNumber_) + ": " + why;
      return false;
    }
    if (!text.empty()) {
      event.textStart = static_cast<uint32_t>(script_.text.size());
      event.textLength = static_cast<uint32_t>(text.size());
      script_.text.append(text);
    }
    sorted_ = sorted_ && (script_.events.empty() || script_.events.back().time <= event.time);
    script_.events.push_back(event);
    return true;
  }

  void Finish() {
    if (!sorted_) {
      std::stable_sort(script_.events.begin(), script_.events.end(),
                       [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.time < b.time; });
    }
  }

 private:
  EventScript& script_;
  ShotCheck checkShot_;
  int64_t lineNumber_ = 0;
  bool sorted_ = true;
};

void Clear(EventScript& script) {
  script.events = {};
  script.text = {};
  script.header = EventFileHeader{};
}

std::string CannotRead(const std::string& path, int error) {
  return "cannot read the event file " + path + ": " + std::strerror(error);
}

std::string TooLarge(const std::string& path) {
  return "the event file " + path + " is larger than " + std::to_string(kMaxEventFileBytes >> 20) + " MB";
}

std::string Changed(const std::string& path, const std::string& why) {
  return "the event file " + path + " changed during the run: " + why;
}

// What the check's reading of a file saw, read by read (a CRC-32 of each),
// so that a later reading can tell whether the file still holds it: one cut
// short, or written over in place, is noticed as its reader comes to the
// bytes that changed. Lines added at the end since are read as they come,
// as long as the file still begins as it was checked.
class Ledger {
 public:
  // The check read `n` bytes at `at`, after the reads before it.
  void Saw(off_t at, const char* bytes, size_t n) {
    if (n == 0) return;
    reads_.push_back({at, n, Crc32(0, bytes, n)});
    size_ = at + static_cast<off_t>(n);
  }

  // Whether a later read of `n` bytes at `at` found what the check saw.
  bool Holds(int fd, off_t at, const char* bytes, size_t n) const {
    if (at < size_) {
      const auto read = std::lower_bound(reads_.begin(), reads_.end(), at,
                                         [](const Read& r, off_t offset) { return r.at < offset; });
      return read != reads_.end() && read->at == at && n >= read->length &&
             Crc32(0, bytes, read->length) == read->crc;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < size_) return false;
    if (reads_.empty()) return true;
    const Read& last = reads_.back();
    std::vector<char> again(last.length);
    ssize_t got;
    do {
      got = pread(fd, again.data(), again.size(), last.at);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(last.length) && Crc32(0, again.data(), again.size()) == last.crc;
  }

 private:
  struct Read {
    off_t at;
    size_t length;
    uint32_t crc;
  };
  std::vector<Read> reads_;
  off_t size_ = 0;  // what the check read
};

// Reads an open event file (a pipe too) from where it stands into `script`,
// without holding it twice. With a ledger, the file must still hold what
// the check read.
bool ReadWhole(int fd, const std::string& path, const ShotCheck& checkShot, EventScript& script, std::string& error,
               const Ledger* checked = nullptr) {
  Parser parser(script, checkShot);
  std::vector<char> chunk(64 * 1024);
  std::string partial;  // a line not yet ended
  size_t total = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = CannotRead(path, errno);
      ok = false;
      break;
    }
    if (checked != nullptr &&
        !checked->Holds(fd, static_cast<off_t>(total), chunk.data(), static_cast<size_t>(n))) {
      error = Changed(path, "it was cut short or written over since its check");
      ok = false;
      break;
    }
    if (n == 0) {
      ok = partial.empty() || parser.Line(partial, error);
      break;
    }
    total += static_cast<size_t>(n);
    if (total > kMaxEventFileBytes) {
      error = TooLarge(path);
      ok = false;
      break;
    }
    std::string_view rest(chunk.data(), static_cast<size_t>(n));
    for (size_t end; ok && (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      if (partial.empty()) {
        ok = parser.Line(rest.substr(0, end), error);
      } else {
        partial.append(rest.substr(0, end));
        ok = parser.Line(partial, error);
        partial.clear();
      }
    }
    if (!ok) break;
    partial.append(rest);
  }
  if (!ok) {
    if (error.rfind("line ", 0) == 0) error = path + ": " + error;
    Clear(script);
    return false;
  }
  parser.Finish();
  return true;
}

// A file's lines one after another, read with pread from an offset of their
// own, so that several readers can go through one file at their own pace.
// It holds a block and the line it gives, no more: the rest of a line that
// is not wanted is passed over unread.
class LineReader {
 public:
  static constexpr size_t kBlock = 64 * 1024;

  // With `ledger`, the reader records what it reads in it, or with
  // `verify` checks each read against it.
  explicit LineReader(int fd, Ledger* ledger = nullptr, bool verify = false)
      : fd_(fd), ledger_(ledger), verify_(verify) {}

  // Begins the next line: `head` gets its first bytes, a block's worth or
  // all of it (then `whole`). False at the end of the file or when it
  // cannot be read (error()) or no longer holds what the ledger says
  // (changed()).
  bool Begin(std::string_view& head, bool& whole) {
    if (begun_ && !PassLine()) return false;
    begun_ = false;
    scanned_ = 0;
    end_ = kNone;
    while (!Find() && buffer_.size() - start_ < kBlock) {
      if (!Fill()) {
        if (failed() || buffer_.size() == start_) return false;
        end_ = buffer_.size();  // the last line, without a line end
      }
    }
    begun_ = true;
    ++number_;
    whole = end_ != kNone;
    head = std::string_view(buffer_).substr(start_, (whole ? end_ : buffer_.size()) - start_);
    return true;
  }

  // The whole line begun. False when it cannot be read, or when it is longer
  // than kMaxEventFileBytes (error() is 0 then).
  bool Whole(std::string_view& line) {
    if (!Find()) {
      // A long line: its length is looked for first, so that its room is
      // taken once rather than grown (which holds it twice for a moment).
      size_t length = 0;
      if (!MeasureLine(length)) return false;
      buffer_.erase(0, start_);
      start_ = 0;
      buffer_.reserve(length + kBlock);
      while (!Find()) {
        if (!Fill()) {
          if (failed()) return false;
          end_ = buffer_.size();
        }
      }
    }
    if (end_ - start_ > kMaxEventFileBytes) return false;
    line = std::string_view(buffer_).substr(start_, end_ - start_);
    return true;
  }

  int64_t number() const { return number_; }
  int error() const { return error_; }
  bool changed() const { return changed_; }

 private:
  static constexpr size_t kNone = std::string::npos;

  bool failed() const { return error_ != 0 || changed_; }

  // Looks for the line end in what has not been searched yet.
  bool Find() {
    if (end_ != kNone) return true;
    const size_t at = buffer_.find('\n', start_ + scanned_);
    if (at != kNone) {
      end_ = at;
      return true;
    }
    scanned_ = buffer_.size() - start_;
    return false;
  }

  // The length of the line begun, read ahead of the buffer without keeping
  // it. False when it cannot be read or is too long.
  bool MeasureLine(size_t& length) {
    length = buffer_.size() - start_;
    std::vector<char> block(kBlock);
    for (off_t at = offset_; length <= kMaxEventFileBytes;) {
      ssize_t n;
      do {
        n = pread(fd_, block.data(), block.size(), at);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        error_ = errno;
        return false;
      }
      const void* lineEnd = std::memchr(block.data(), '\n', static_cast<size_t>(n));
      if (lineEnd != nullptr) {
        length += static_cast<size_t>(static_cast<const char*>(lineEnd) - block.data());
        break;
      }
      length += static_cast<size_t>(n);
      if (n == 0) break;
      at += n;
    }
    return length <= kMaxEventFileBytes;
  }

  // Past the line begun, reading what is left of it without keeping it.
  bool PassLine() {
    if (end_ != kNone) {
      start_ = std::min(end_ + 1, buffer_.size());
      return true;
    }
    for (;;) {
      start_ = buffer_.size();
      if (!Fill()) return false;
      const size_t at = buffer_.find('\n', start_);
      if (at != kNone) {
        start_ = at + 1;
        return true;
      }
    }
  }

  // One more block at the end of the buffer, what lies before the line
  // dropped. False at the end of the file or on an error.
  bool Fill() {
    if (eof_) return false;
    if (start_ > 0) {
      buffer_.erase(0, start_);
      if (end_ != kNone) end_ -= start_;
      start_ = 0;
      // A long line's room is given back once it is gone.
      if (buffer_.capacity() > 4 * kBlock && buffer_.size() < kBlock) buffer_.shrink_to_fit();
    }
    const size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    ssize_t n;
    do {
      n = pread(fd_, buffer_.data() + had, kBlock, offset_);
    } while (n < 0 && errno == EINTR);
    buffer_.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (ledger_ != nullptr && !verify_) {
      ledger_->Saw(offset_, buffer_.data() + had, static_cast<size_t>(n));
    } else if (ledger_ != nullptr && !ledger_->Holds(fd_, offset_, buffer_.data() + had, static_cast<size_t>(n))) {
      changed_ = true;
      return false;
    }
    offset_ += n;
    eof_ = n == 0;
    return n > 0;
  }

  int fd_;
  Ledger* ledger_;
  bool verify_;
  std::string buffer_;
  size_t start_ = 0;    // where the line begun starts in buffer_
  size_t end_ = kNone;  // where it ends, once found
  size_t scanned_ = 0;  // how much of it has been searched for its end
  off_t offset_ = 0;    // of the file, at buffer_'s end
  bool eof_ = false, begun_ = false;
  int error_ = 0;
  bool changed_ = false;
  int64_t number_ = 0;
};

// What a line's first bytes say of it: no event, an event of a stream, or
// too little to tell (the whole line must be read).
enum class LineSort { NoEvent, Input, Shot, Check, Unknown };

LineSort SortLine(std::string_view head, bool whole) {
  if (whole && !head.empty() && head.back() == '\r') head.remove_suffix(1);
  const std::string_view content = StripComment(head);
  const bool complete = whole || content.size() < head.size();
  std::string_view rest = content;
  // A word that reaches the end of a line not read whole may go on.
  auto ends = [&](std::string_view word) {
    return complete || word.data() + word.size() < content.data() + content.size();
  };
  const std::string_view at = Word(rest);
  if (at.empty()) return complete ? LineSort::NoEvent : LineSort::Unknown;
  if (!ends(at)) return LineSort::Unknown;
  if (at != "at") return LineSort::NoEvent;  // the header
  const std::string_view time = Word(rest), verb = Word(rest);
  if (time.empty() || verb.empty() || !ends(verb)) return LineSort::Unknown;
  if (verb == "shot") return LineSort::Shot;
  if (verb == "check") return LineSort::Check;
  return LineSort::Input;
}

LineSort SortOf(EventStream stream) {
  switch (stream) {
    case EventStream::Shot:
      return LineSort::Shot;
    case EventStream::Check:
      return LineSort::Check;
    default:
      return LineSort::Input;
  }
}

// An event file in time order, read as the run goes: each stream has a
// reader of its own, which passes over the other streams' lines, so that no
// stream waits in memory for another.
class FileSource final : public EventSource {
 public:
  // `present` says which streams have events at all: the others are not read.
  // Every line read is checked as the check before the run checked it
  // (`checkShot` too), and what the file holds against `checked`.
  FileSource(int fd, std::string path, const bool (&present)[3], Ledger checked, ShotCheck checkShot)
      : fd_(fd),
        path_(std::move(path)),
        checked_(std::move(checked)),
        checkShot_(std::move(checkShot)),
        readers_{{EventStream::Input, fd, &checked_}, {EventStream::Shot, fd, &checked_},
                 {EventStream::Check, fd, &checked_}} {
    for (int i = 0; i < 3; ++i) readers_[i].ended = readers_[i].unseen = !present[i];
  }
  ~FileSource() override { close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  const ScriptedEvent* Next(EventStream stream) override {
    Reader& r = readers_[static_cast<int>(stream)];
    if (!r.held && !r.ended) Read(r);
    return r.held ? &r.event : nullptr;
  }

  void Take(EventStream stream) override {
    Next(stream);
    readers_[static_cast<int>(stream)].held = false;
  }

  std::string_view TextOf(const ScriptedEvent& event) const override {
    return readers_[static_cast<int>(StreamOf(event.kind))].text;
  }

  const std::string& Failure() const override { return failure_; }

 private:
  struct Reader {
    Reader(EventStream s, int fd, Ledger* checked) : stream(s), lines(fd, checked, true) {}
    EventStream stream;
    LineReader lines;
    bool held = false, ended = false;
    bool unseen = false;  // the check found no event of this stream: its reader waits for a line added since
    ScriptedEvent event;
    std::string_view text;
    int64_t last = 0;
  };

  // A line of another stream, passed over: if the check found none of that
  // stream, it was added since, and that stream's reader goes to find it.
  void Passed(EventStream stream) {
    Reader& other = readers_[static_cast<int>(stream)];
    if (!other.unseen) return;
    other.unseen = other.ended = false;
  }

  void Read(Reader& r) {
    std::string_view head, line, text;
    bool whole = false, isEvent = false;
    while (failure_.empty()) {
      if (!r.lines.Begin(head, whole)) {
        if (r.lines.changed() || r.lines.error() != 0) Fail(Unreadable(r.lines));
        r.ended = true;
        return;
      }
      const LineSort sort = SortLine(head, whole);
      if (sort == LineSort::NoEvent) continue;
      if (sort != LineSort::Unknown && sort != SortOf(r.stream)) {
        Passed(sort == LineSort::Shot ? EventStream::Shot : sort == LineSort::Check ? EventStream::Check
                                                                                    : EventStream::Input);
        continue;
      }
      if (!r.lines.Whole(line)) {
        Fail(r.lines.changed() || r.lines.error() != 0 ? Unreadable(r.lines)
                                                       : Changed(path_, "a line grew too long"));
        break;
      }
      ScriptedEvent event;
      EventFileHeader ignored;
      std::string error;
      if (!ParseLine(line, r.lines.number(), ignored, event, text, isEvent, error)) {
        Fail(Changed(path_, error));
        break;
      }
      if (!isEvent) continue;
      if (StreamOf(event.kind) != r.stream) {
        Passed(StreamOf(event.kind));
        continue;
      }
      if (event.time < r.last) {
        Fail(Changed(path_, "line " + std::to_string(r.lines.number()) + " is out of time order"));
        break;
      }
      // A shot is written where it is allowed now: a line added since the
      // check is checked here first, and one checked then again.
      if (std::string why; event.kind == EventKind::Shot && checkShot_ && !checkShot_(text, why)) {
        Fail(path_ + ": line " + std::to_string(r.lines.number()) + ": " + why);
        break;
      }
      r.last = event.time;
      r.event = event;
      r.text = text;
      r.held = true;
      return;
    }
    r.ended = true;
  }

  std::string Unreadable(const LineReader& lines) const {
    return lines.changed() ? Changed(path_, "it was cut short or written over since its check")
                           : CannotRead(path_, lines.error());
  }

  // The events stop, every stream's.
  void Fail(const std::string& why) {
    failure_ = why;
    for (Reader& r : readers_) {
      r.held = false;
      r.ended = true;
    }
  }

  int fd_;
  std::string path_;
  Ledger checked_;
  ShotCheck checkShot_;
  Reader readers_[3];
  std::string failure_;
};

class HeldSource final : public EventSource {
 public:
  explicit HeldSource(EventScript script) : script_(std::move(script)) {}

  const ScriptedEvent* Next(EventStream stream) override {
    size_t& i = next_[static_cast<int>(stream)];
    while (i < script_.events.size() && StreamOf(script_.events[i].kind) != stream) ++i;
    return i < script_.events.size() ? &script_.events[i] : nullptr;
  }

  void Take(EventStream stream) override {
    if (Next(stream) != nullptr) ++next_[static_cast<int>(stream)];
  }

  std::string_view TextOf(const ScriptedEvent& event) const override { return script_.TextOf(event); }

  const std::string& Failure() const override { return failure_; }

 private:
  EventScript script_;
  size_t next_[3] = {0, 0, 0};
  std::string failure_;  // never: it is all in memory
};

}  // namespace

EventStream StreamOf(EventKind kind) {
  switch (kind) {
    case EventKind::Shot:
      return EventStream::Shot;
    case EventKind::Check:
      return EventStream::Check;
    default:
      return EventStream::Input;
  }
}

std::unique_ptr<EventSource> ScriptSource(EventScript script) {
  return std::make_unique<HeldSource>(std::move(script));
}

bool ParseEvents(std::string_view text, EventScript& script, std::string& error) {
  Parser parser(script, ShotCheck{});
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!parser.Line(text.substr(start, end - start), error)) {
      Clear(script);
      return false;
    }
    start = end + 1;
  }
  parser.Finish();
  return true;
}

std::unique_ptr<EventSource> OpenEventFile(int fd, const std::string& path, const ShotCheck& checkShot,
                                           EventFileHeader& header, std::string& error) {
  struct stat st {};
  Ledger checked;
  auto held = [&](const Ledger* against) -> std::unique_ptr<EventSource> {
    EventScript script;
    const bool ok = ReadWhole(fd, path, checkShot, script, error, against);
    close(fd);
    if (!ok) return nullptr;
    header = script.header;
    return ScriptSource(std::move(script));
  };
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return held(nullptr);

  // Every line checked first, in little memory; and whether the events are
  // in time order, which a stream read as the run goes needs.
  EventFileHeader seen;
  int64_t outOfOrder = 0;
  bool present[3] = {false, false, false};
  {
    LineReader lines(fd, &checked);
    std::string_view head, line, text;
    bool whole = false, isEvent = false, any = false;
    int64_t last = 0;
    ScriptedEvent event;
    while (lines.Begin(head, whole)) {
      std::string why;
      const bool ok = lines.Whole(line) && ParseLine(line, lines.number(), seen, event, text, isEvent, why) &&
                      (!isEvent || event.kind != EventKind::Shot || !checkShot || checkShot(text, why));
      if (!ok) {
        if (lines.error() != 0) {
          error = CannotRead(path, lines.error());
        } else {
          if (why.empty()) why = "longer than " + std::to_string(kMaxEventFileBytes >> 20) + " MB";
          if (why.rfind("line ", 0) != 0) why = "line " + std::to_string(lines.number()) + ": " + why;
          error = path + ": " + why;
        }
        close(fd);
        return nullptr;
      }
      if (!isEvent) continue;
      present[static_cast<int>(StreamOf(event.kind))] = true;
      if (any && event.time < last && outOfOrder == 0) outOfOrder = lines.number();
      last = event.time;
      any = true;
    }
    if (lines.error() != 0) {
      error = CannotRead(path, lines.error());
      close(fd);
      return nullptr;
    }
  }
  if (outOfOrder != 0) {
    if (static_cast<uint64_t>(st.st_size) > kMaxEventFileBytes) {
      error = "the event file " + path + " is not in time order (line " + std::to_string(outOfOrder) +
              " comes before the event above it) and larger than " + std::to_string(kMaxEventFileBytes >> 20) +
              " MB, the most that is sorted: sort its lines by time";
      close(fd);
      return nullptr;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
      error = CannotRead(path, errno);
      close(fd);
      return nullptr;
    }
    return held(&checked);
  }
  header = seen;
  return std::make_unique<FileSource>(fd, path, present, std::move(checked), checkShot);
}

namespace {

std::string At(int64_t time) {
  char text[48];
  std::snprintf(text, sizeof text, "at %" PRId64 ".%06" PRId64 " ", time / 1000000, time % 1000000);
  return text;
}

}  // namespace

std::string EventLine(int64_t time, const InputEvent& input) {
  switch (input.kind) {
    case InputKind::PointerMove:
      return At(time) + "move " + std::to_string(input.x) + " " + std::to_string(input.y) + "\n";
    case InputKind::ButtonDown:
    case InputKind::ButtonUp: {
      std::string lines;
      const char* names[] = {"left", "right", "middle"};
      for (int bit = 0; bit < 3; ++bit) {
        if (input.button & (1 << bit)) {
          lines += At(time) + (input.kind == InputKind::ButtonDown ? "press " : "release ") + names[bit] + "\n";
        }
      }
      return lines;
    }
    case InputKind::Key: {
      // "#" would start a comment; every key without a name has a number.
      std::string name = KeyName(input);
      if (name.empty() || name == "#") {
        name = std::to_string(input.character & 0xFF) + ":" + std::to_string(input.scan & 0xFF);
      }
      return At(time) + "key " + name + "\n";
    }
    case InputKind::Quit:
      return At(time) + "quit\n";
  }
  return {};
}

std::string CheckLine(int64_t time, uint32_t checksum) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08" PRIx32, checksum);
  return At(time) + "check " + hex + "\n";
}

std::string HeaderLines(double startTimeOfDay, bool mousePresent) {
  const auto micro = static_cast<int64_t>(std::llround(startTimeOfDay * 1e6));
  const int64_t seconds = micro / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "start-time %02d:%02d:%02d.%06d\n", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), static_cast<int>(micro % 1000000));
  return std::string("# a recording of tresko: replay with tresko --headless --events FILE\n") + text +
         (mousePresent ? "" : "no-mouse\n");
}

}  // namespace pc
