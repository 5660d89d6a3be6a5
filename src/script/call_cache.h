// Emptying the interpreter's global method-call cache between two runs of a
// game.
//
// Ruby keeps a fixed table of the methods that C code last called (1023
// slots in Ruby 3.1, each slot picked by the receiver's class and the
// method's name). An entry holds its class alive. When F12 runs every
// script again, the classes of the earlier run are no longer named by any
// constant, but the entries that calls from C made for them (a `new` calls
// `initialize` this way, so does Marshal) keep each earlier run's classes,
// their methods and all they memoised, for as long as no other call lands in
// the same slot: memory grows with every reset.
#pragma once

namespace marl::script {

// Writes an empty entry into every slot of the table, by calling a name that
// no method answers on an object of a private class whose method_missing
// does nothing. Call with no game code running; costs about a millisecond.
void ForgetGlobalCallCache();

}  // namespace marl::script
