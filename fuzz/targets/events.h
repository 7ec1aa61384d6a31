// Fuzz target: any bytes as an event file. The parser either refuses it with
// a line number or gives events in time order that the headless host can
// deliver; it never crashes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/events.h"

namespace fuzz_targets {

inline int FuzzEvents(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::EventScript script;
  std::string error;
  if (!platform::ParseEvents(text, script, error)) {
    if (error.rfind("line ", 0) != 0 || !script.events.empty()) std::abort();
    return 0;
  }
  const auto& events = script.events;
  for (size_t i = 1; i < events.size(); ++i) {
    if (events[i].time < events[i - 1].time) std::abort();
  }
  for (const platform::ScriptedEvent& e : events) {
    if (e.time < 0 || e.line < 1) std::abort();
    if (size_t{e.textStart} + e.textLength > script.text.size()) std::abort();
    // A typed text and a shot's file are never empty; a move, a key and a
    // recorded checksum carry no text.
    const bool hasText = e.kind == platform::EventKind::Type || e.kind == platform::EventKind::Shot;
    if (hasText && script.TextOf(e).empty()) std::abort();
  }
  return 0;
}

}  // namespace fuzz_targets
