// The session recorder: keyboard events held back to the next frame start,
// applied to the key state and written as a key-event list.
#include "input/input_recorder.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "input/scripted_input.h"
#include "platform/key_state.h"

namespace marl::input {

namespace {

namespace pf = marl::platform;

struct Recorder {
  std::FILE* file = nullptr;
  std::vector<std::pair<int, bool>> pending;  // keyboard events since the last frame start
  int frame = 0;                              // frames begun, counted as AdvanceFrame does
  bool ended = false;
};

Recorder& State() {
  static Recorder recorder;
  return recorder;
}

void HoldBack(int vk, bool down) { State().pending.emplace_back(vk, down); }

}  // namespace

bool StartSessionRecording(const std::string& path, uint64_t seed, std::string* error) {
  StopSessionRecording();
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    if (error) *error = path + ": cannot write the record: " + std::strerror(errno);
    return false;
  }
  std::fprintf(file,
               "# The keys of a recorded session: FRAME down|up KEY, Ruby's rand seed, and\n"
               "# the update after which the window was closed. Replay: marl --input FILE\n"
               "seed %llu\n",
               static_cast<unsigned long long>(seed));
  std::fflush(file);
  Recorder& r = State();
  r.file = file;
  r.pending.clear();
  r.frame = 0;
  r.ended = false;
  pf::Keys().SetDeviceKeySink(HoldBack);
  return true;
}

bool SessionRecording() { return State().file != nullptr; }

void RecordFrameStart() {
  Recorder& r = State();
  if (!r.file) return;
  ++r.frame;
  std::array<bool, 256> changed{};
  std::vector<std::pair<int, bool>> later;
  bool wrote = false;
  for (const auto& [vk, down] : r.pending) {
    if (vk < 0 || vk >= 256) continue;
    if (changed[vk]) {
      later.emplace_back(vk, down);
      continue;
    }
    // Key repeats change nothing; a key a list cannot name is left out of
    // the session as well as of the record.
    if (pf::Keys().IsDown(vk) == down) continue;
    const std::string name = KeyNameFromVirtualKey(vk);
    if (name.empty()) continue;
    changed[vk] = true;
    pf::Keys().Set(vk, down);
    // The key's message (accelerators, the settings dialog) comes with it.
    if (ScriptedKeyListener listener = CurrentScriptedKeyListener()) listener(vk, down);
    std::fprintf(r.file, "%d %s %s\n", r.frame, down ? "down" : "up", name.c_str());
    wrote = true;
  }
  r.pending = std::move(later);
  // Written as it goes, so that a session that ends in a crash still has
  // its record.
  if (wrote) std::fflush(r.file);
}

void RecordSessionEnd(long updates) {
  Recorder& r = State();
  if (!r.file || r.ended) return;
  r.ended = true;
  std::fprintf(r.file, "end %ld\n", updates);
  std::fflush(r.file);
}

void StopSessionRecording() {
  Recorder& r = State();
  if (!r.file) return;
  std::fclose(r.file);
  r.file = nullptr;
  r.pending.clear();
  pf::Keys().SetDeviceKeySink(nullptr);
}

}  // namespace marl::input
