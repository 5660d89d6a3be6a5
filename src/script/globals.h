// The global functions the runtime adds: load_data and save_data (set-up
// stage 1), p and print (stage 2), and the hooks through which they reach
// the host (message boxes) without depending on it.
#pragma once

#include <string>

namespace marl::script {

void DefineDataFunctions();    // load_data, save_data
void DefineMessageFunctions(); // p, print

// p and print show their text through this; the host installs the frame's
// wide message box. Without it a plain box is shown.
using WideMessageBoxFn = int (*)(const std::u16string& text, unsigned type);
void SetWideMessageBox(WideMessageBoxFn fn);
int ShowWideMessage(const std::u16string& text, unsigned type);

// While false, load_data does not fall back from the archive to files
// (only while the scripts file of a game with an archive is loaded).
void SetArchiveFallback(bool allowed);
bool ArchiveFallback();

// Marshal.load of a String with loaded strings tagged as UTF-8 text, as data
// written by older tools carries no encoding. Raises like Marshal.load.
unsigned long LoadMarshalledString(unsigned long str);

}  // namespace marl::script
