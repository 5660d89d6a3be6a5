// Recording of a session's keys (the player's --record), so that a player who
// meets a fault can hand over a replay of it.
//
// While a session is recorded, the keyboard's events are held back until the
// next frame begins and are applied and written then, as lines of the
// key-event lists that --input replays (see scripted_input.h). Keys thus
// change only at frame starts, exactly as they do in a replay, so that the
// replay sees every key on the frame the player's game saw it. A key that
// changes twice within one frame has its second change moved to the next
// frame, so that even the shortest tap reaches the game. The key messages
// (Alt+Enter, F1, F2, the settings dialog's keys) are posted when the key is
// applied, through the listener a replay uses. A record holds keys only:
// the joystick is left out while recording, and mouse clicks in the
// settings dialog are not in the record.
#pragma once

#include <cstdint>
#include <string>

namespace marl::input {

// Creates the record at path (replacing a file of that name) and starts
// holding back the keyboard's events. The record begins with a comment and
// "seed SEED", the seed the host gives Ruby's rand. False with
// "PATH: reason" when the file cannot be written.
bool StartSessionRecording(const std::string& path, uint64_t seed, std::string* error);
bool SessionRecording();
// A frame begins (called by AdvanceFrame): the events held back are applied
// and written with this frame's number.
void RecordFrameStart();
// The game ends after this many Graphics.update calls because its window
// was closed (or its frame limit was reached): "end UPDATES", once.
void RecordSessionEnd(long updates);
// Closes the record and gives the keyboard back to the key state.
void StopSessionRecording();

}  // namespace marl::input
