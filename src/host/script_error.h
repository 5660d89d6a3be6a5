// The text a player sees for a script error, built from $! and $@.
#pragma once

namespace marl::host {

// Fills out (capacity UTF-16 units, always terminated) with the error message
// for the pending exception and sets *position to section × 65536 + line.
// Returns 1 when a message was produced, 0 for SystemExit (empty text,
// position 0). May change $@.
int FormatScriptError(char16_t* out, int capacity, int* position);

}  // namespace marl::host
