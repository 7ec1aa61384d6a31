// Fuzz target: any bytes as an event file. The parser either refuses it with
// a line number or gives events in time order that the headless host can
// deliver; it never crashes. The same bytes as a file read as the run goes
// give the same verdict and, stream by stream, the same events.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "pc/session/events.h"

namespace fuzz_targets {

// The events of `text` read from a file, as a run reads its event file,
// against those parsed whole.
// `parseError` is what parsing it whole said, or empty.
inline void FuzzEventsAsAFile(std::string_view text, const std::string& parseError, const pc::EventScript& script) {
  const bool parsed = parseError.empty();
  const int fd = memfd_create("events", 0);
  if (fd < 0) return;
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) std::abort();
    at += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  pc::EventFileHeader header;
  std::string error;
  std::unique_ptr<pc::EventSource> file = pc::OpenEventFile(fd, path, {}, header, error);
  if (!file) {
    if (error != path + ": " + parseError) std::abort();
    return;
  }
  if (!parsed) std::abort();
  if (header.hasStartTime != script.header.hasStartTime || header.noMouse != script.header.noMouse ||
      (header.hasStartTime && header.startTimeOfDay != script.header.startTimeOfDay)) {
    std::abort();
  }
  std::unique_ptr<pc::EventSource> whole = pc::ScriptSource(script);
  for (auto stream : {pc::EventStream::Input, pc::EventStream::Shot, pc::EventStream::Check}) {
    for (;; file->Take(stream), whole->Take(stream)) {
      const pc::ScriptedEvent* a = file->Next(stream);
      const pc::ScriptedEvent* b = whole->Next(stream);
      if ((a == nullptr) != (b == nullptr)) std::abort();
      if (a == nullptr) break;
      if (a->time != b->time || a->line != b->line || a->kind != b->kind || a->checksum != b->checksum ||
          a->input.kind != b->input.kind || a->input.x != b->input.x || a->input.y != b->input.y ||
          a->input.button != b->input.button || a->input.character != b->input.character ||
          a->input.scan != b->input.scan || file->TextOf(*a) != whole->TextOf(*b)) {
        std::abort();
      }
    }
  }
  if (!file->Failure().empty()) std::abort();
}

inline int FuzzEvents(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pc::EventScript script;
  std::string error;
  if (!pc::ParseEvents(text, script, error)) {
    if (error.rfind("line ", 0) != 0 || !script.events.empty()) std::abort();
    FuzzEventsAsAFile(text, error, script);
    return 0;
  }
  const auto& events = script.events;
  for (size_t i = 1; i < events.size(); ++i) {
    if (events[i].time < events[i - 1].time) std::abort();
  }
  for (const pc::ScriptedEvent& e : events) {
    if (e.time < 0 || e.line < 1) std::abort();
    if (size_t{e.textStart} + e.textLength > script.text.size()) std::abort();
    // A typed text and a shot's file are never empty; a move, a key and a
    // recorded checksum carry no text.
    const bool hasText = e.kind == pc::EventKind::Type || e.kind == pc::EventKind::Shot;
    if (hasText && script.TextOf(e).empty()) std::abort();
  }
  FuzzEventsAsAFile(text, "", script);
  return 0;
}

}  // namespace fuzz_targets
