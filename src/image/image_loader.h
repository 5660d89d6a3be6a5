// The image loaders: CNxImageLoader recognises a file's format from its first
// bytes and hands it to the BMP, PNG or JPEG loader, which decodes it into a
// new CNxDIBImage in the pixel format that suits the file. The loader that
// recognised the last file is cached and asked first next time.
//
// Every failure gives null and frees what was made. Only the PNG loader
// reports anything: libpng's errors and warnings go to the image message sink,
// which the runtime points at a message box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/dib_image.h"
#include "resource/nx_file.h"

namespace marl::image {

// The loaders read from the resource layer's files.
using resource::CNxFile;
using resource::NXSEEK_CUR;
using resource::NXSEEK_END;
using resource::NXSEEK_SET;

class CNxDIBImageLoader {
 public:
  virtual ~CNxDIBImageLoader() = default;
  // Whether the first bytes of a file (zero-padded to at least 2048) start a
  // file of this format.
  virtual bool Accepts(const uint8_t* bytes, size_t count) const = 0;
  // Decodes from the file's current position.
  virtual std::unique_ptr<CNxDIBImage> Decode(CNxFile& file) = 0;
};

class CNxJPEGImageLoader : public CNxDIBImageLoader {
 public:
  bool Accepts(const uint8_t* bytes, size_t count) const override;
  std::unique_ptr<CNxDIBImage> Decode(CNxFile& file) override;
};

class CNxPNGImageLoader : public CNxDIBImageLoader {
 public:
  bool Accepts(const uint8_t* bytes, size_t count) const override;
  std::unique_ptr<CNxDIBImage> Decode(CNxFile& file) override;
};

class CNxBMPImageLoader : public CNxDIBImageLoader {
 public:
  bool Accepts(const uint8_t* bytes, size_t count) const override;
  std::unique_ptr<CNxDIBImage> Decode(CNxFile& file) override;
};

class CNxImageLoader {
 public:
  CNxImageLoader();
  ~CNxImageLoader();

  // Reads up to 2048 bytes, returns to the position and picks the loader:
  // the cached one when it accepts them, otherwise the first of JPEG, PNG and
  // BMP that does (which becomes the cached one). Null when none accepts or
  // the file cannot be read.
  CNxDIBImageLoader* FindLoader(CNxFile& file);
  std::unique_ptr<CNxDIBImage> Decode(CNxFile& file);

 private:
  std::unique_ptr<CNxDIBImageLoader> cached_;
};

// Where libpng's messages go. The title is "libpng error" or "libpng
// warning", the type a message box type (icon bits included). The default
// (also after setting null) prints them on standard error; the runtime
// installs a message box, a running game its own box with its window as
// owner (pausing its watchdog), and tools print.
using ImageMessageSink = void (*)(const std::string& title, const std::string& text, unsigned type);
void SetImageMessageSink(ImageMessageSink sink);
ImageMessageSink GetImageMessageSink();
// Message box types of the two kinds of message (error and warning icons).
inline constexpr unsigned kImageErrorBox = 0x10;
inline constexpr unsigned kImageWarningBox = 0x30;

}  // namespace marl::image
