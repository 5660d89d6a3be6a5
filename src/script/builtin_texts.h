// The built-in Ruby texts of the runtime. Each is a file under script/ruby/,
// checked by `ruby -c` and embedded into the library when it is built (see
// cmake/embed_text.cmake), so they are edited as Ruby and never as C++
// string literals.
#pragma once

namespace marl::script {

// The Saga classes in which a game's data files are stored (maps, events,
// actors, items, system settings, ...): zero-terminated UTF-8 Ruby source,
// evaluated at the end of set-up stage 1 once Table, Color, Tone, Rect and
// Audio exist, since the constructors create tables and colours. The class
// names, the instance variables in the order their constructors set them
// and the kinds of their values are a file format: Marshal writes and reads
// them.
const char* SagaClassesText();

// Saga::Cache, Saga::Sprite and Saga::Weather: zero-terminated UTF-8 Ruby
// source, evaluated at the end of set-up stage 2 at the start of every game,
// once Bitmap, Sprite, Viewport and the other graphics classes exist. Each
// evaluation empties the cache and Saga::Sprite's shared bookkeeping.
const char* SagaUtilitiesText();

}  // namespace marl::script
