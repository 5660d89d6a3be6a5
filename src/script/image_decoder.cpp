// The engine's image decoder, backed by the BMP, PNG and JPEG loaders.
#include "script/image_decoder.h"

#include <memory>

#include "engine/nx_context.h"
#include "script/image_loader.h"
#include "script/nx_file.h"

namespace marl::script {

namespace {

// The engine reads 16-bit pixels with any masks and 32-bit pixels as blue,
// green, red, alpha bytes; 32-bit pixels with other masks are converted
// into that order first.
bool NeedsConversion(const CNxDIBImage& image) {
  if (image.BitCount() != 32) return false;
  uint32_t masks[4];
  image.Masks(masks);
  // Only the red, green and blue masks are compared, so the alpha mask in masks[3] never forces a
  // conversion; a 32-bit image with red at 0x000000FF, for example, returns true here.
  return !(masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu);
}

class DecodedDib final : public engine::CNxDecodedImage {
 public:
  explicit DecodedDib(std::unique_ptr<CNxDIBImage> image) : image_(std::move(image)) {}
  // The view borrows pixels from image_, so it stays valid only while this decoded object lives.
  engine::NxImageView View() const override { return DibImageView(*image_); }

 private:
  std::unique_ptr<CNxDIBImage> image_;
};

class DibDecoder final : public engine::CNxImageDecoder {
 public:
  std::unique_ptr<engine::CNxDecodedImage> Decode(CNxFile* file) override {
    // A null file or a failed decode gives no decoded image.
    if (!file) return nullptr;
    std::unique_ptr<CNxDIBImage> image = loader_.Decode(*file);
    if (!image) return nullptr;
    if (NeedsConversion(*image)) {
      NxBitmapInfoHeader header{};
      header.size = 40;
      header.width = image->Width();
      // A negative height is the BMP convention for rows stored top-down; 40 is the size of the
      // basic info header.
      header.height = -image->Height();
      header.planes = 1;
      header.bitCount = 32;
      auto converted = std::make_unique<CNxDIBImage>();
      // A failed allocation or conversion gives null rather than the unconverted image.
      if (!converted->AllocateFromHeader(&header) || !converted->ConvertFrom(0, 0, *image, nullptr)) {
        return nullptr;
      }
      image = std::move(converted);
    }
    return std::make_unique<DecodedDib>(std::move(image));
  }

 private:
  CNxImageLoader loader_;
};

}  // namespace

engine::NxImageView DibImageView(const CNxDIBImage& image) {
  engine::NxImageView view;
  view.width = image.Width();
  // The header's height keeps its sign, so the engine can tell the row order; it is 0 without a
  // header.
  view.headerHeight = image.Header() ? image.Header()->height : 0;
  view.bitsPerPixel = image.BitCount();
  view.row0 = image.Row0();
  view.pitch = image.Pitch();
  view.colorTable = reinterpret_cast<const uint32_t*>(image.ColorTable());
  view.colorCount = static_cast<int32_t>(image.ColorEntries());
  uint32_t masks[4];
  image.Masks(masks);
  view.masks[0] = masks[0];
  view.masks[1] = masks[1];
  view.masks[2] = masks[2];
  return view;
}

void InstallImageDecoder() {
  // Replaces the draw context's decoder; later surface loads go through DibDecoder.
  engine::CNxDrawContext::Get().SetImageDecoder(std::make_unique<DibDecoder>());
}

}  // namespace marl::script
