// The global functions the runtime adds: load_data and save_data (set-up
// stage 1), p and print (stage 2), and the hooks through which they reach
// the host (message boxes) without depending on it.
#pragma once

#include <string>

namespace marl::script {

void DefineDataFunctions();    // load_data, save_data
void DefineMessageFunctions(); // p, print

// p, print and Win32API's MessageBox show their text through these hooks;
// the host installs the frame's message box. The first shows the box and
// never raises; the second runs after it, once no C++ object of the caller
// is alive any more, and may raise (the reset key checked as the box
// closes). Without hooks a plain box is shown.
using WideMessageBoxFn = int (*)(const std::u16string& text, unsigned type);
using MessageBoxDoneFn = void (*)();
void SetWideMessageBox(WideMessageBoxFn show, MessageBoxDoneFn done);
int ShowWideMessage(const std::u16string& text, unsigned type);
void MessageBoxDone();

// While false, load_data does not fall back from the archive to files
// (only while the scripts file of a game with an archive is loaded).
void SetArchiveFallback(bool allowed);
bool ArchiveFallback();

// Marshal.load of a String with loaded strings tagged as UTF-8 text, as data
// written by older tools carries no encoding. Raises like Marshal.load.
unsigned long LoadMarshalledString(unsigned long str);

}  // namespace marl::script
