// The script class Font, as Bitmap and the other bindings reach it.
#pragma once

#include <ruby.h>

#include <string>

namespace marl::graphics {

class CKvFont;

// Registers Font; default_name is the text of the runtime's string 15 (the
// face new fonts ask for).
void RegisterFont(const std::string& default_name);

VALUE FontClass();
// The native record of a Font; TypeError for anything else.
CKvFont* GetFontRecord(VALUE font);
// Font.new with no arguments.
VALUE NewDefaultFont();
// The packed colour 0xAARRGGBB of a Font's colour.
uint32_t FontColor(VALUE font);

}  // namespace marl::graphics
