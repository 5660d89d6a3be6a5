// Fuzz target: key-event lists (--input files and the records --record
// writes): parsing, the checks a parsed list keeps, and its replay into the
// key state.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/scripted_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marl::input;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptedKeyEvent> events;
  std::string error;
  InputScriptSettings settings;
  if (!ParseInputScript(text, "fuzz", &events, &error, &settings)) {
    if (error.empty() || !events.empty()) std::abort();
    return 0;
  }
  int last = 1;
  for (const ScriptedKeyEvent& e : events) {
    if (e.frame < last || e.vk <= 0 || e.vk > 255) std::abort();
    if (VirtualKeyFromName(KeyNameFromVirtualKey(e.vk)) != e.vk) std::abort();
    last = e.frame;
  }
  if (settings.end_after_updates < 0) std::abort();
  // Replay a few frames of it.
  StartInputEvents(events, settings);
  for (int f = 0; f < 8; ++f) AdvanceFrame();
  StopInputScript();
  return 0;
}
