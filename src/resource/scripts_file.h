// Scripts files: a marshalled Array of sections [id, name, zlib(text)].
//
// This file has no Ruby in it, so that the player and the game maker's tool
// can build scripts files from a folder of .rb files without an interpreter.
// It writes the Marshal 4.8 subset such a file needs (Arrays, Integers and
// Strings) and reads the same subset back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace marl::resource {

struct ScriptSection {
  long id = 0;          // not read by the runtime
  std::string name;     // UTF-8
  std::string text;     // UTF-8 Ruby source, uncompressed
};

// The Marshal bytes of a scripts file; false when compression failed.
bool EncodeScriptsFile(const std::vector<ScriptSection>& sections, std::string& bytes);
// Parses a scripts file; false with a reason in *error when it is not one.
bool DecodeScriptsFile(const std::string& bytes, std::vector<ScriptSection>& sections,
                       std::string* error);

// Scripts folders hold one file per section: section i is "NNN_name.rb",
// NNN being i with leading zeros to at least three digits (every file of a
// folder gets the same width, so file-name order is section order). In the
// name, "%", "/", "\" and control characters are written as %XX.

// The sections of a folder of .rb files, in file-name order; the section name
// is the file name without a leading "digits_" prefix, with %XX decoded and
// without ".rb". False when the folder cannot be read.
bool ReadScriptsFolder(const std::string& folder, std::vector<ScriptSection>& sections,
                       std::string* error);
// The file name of section index of count sections.
std::string SectionFileName(size_t index, size_t count, const std::string& name);
// The section name a file name stands for.
std::string SectionNameFromFile(const std::string& file_name);

}  // namespace marl::resource
