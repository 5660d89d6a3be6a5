// What Bitmap's methods do to its surface, without Ruby: creating the surface
// (with the 32 × 32 fallback), loading a picture by name, copying, single
// pixels, block transfers, fills, the hue rotation, and laying text out in a
// rectangle (squeezing, alignment). bind_bitmap.cpp checks and converts the
// arguments and calls these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/kv_surface.h"
#include "types/rect.h"

namespace marl::graphics {

// The flags of Bitmap#blt and #stretch_blt: the specialised loop, source
// alpha, destination alpha and opacity.
inline constexpr uint32_t kBitmapBltFlags = 0x80000830u;

// A blank bitmap's surface: width × height (a negative height gives |height|
// rows), or 32 × 32 when that cannot be created (width 0 or less, height 0,
// too large, no memory). Every pixel is 0. Null when even 32 × 32 fails.
std::unique_ptr<CKvSurface> CreateBlankSurface(int width, int height);

enum class LoadResult {
  kLoaded,    // the picture was decoded
  kFallback,  // the file opened but is no picture this runtime reads: 32 × 32
  kMissing,   // nothing of that name opens
  kFailed,    // not even the 32 × 32 surface could be created
};
// Opens the named picture (archive, then the folders) and decodes it.
LoadResult LoadPictureSurface(const std::string& name, std::unique_ptr<CKvSurface>* out);

// A new surface of the source's size holding a plain copy of its pixels;
// null when it cannot be created.
std::unique_ptr<CKvSurface> CopySurface(CKvSurface& source);

// The pixel at (x, y) as 0xAARRGGBB, or 0 outside the surface.
uint32_t GetPixel(const CKvSurface& surface, int x, int y);
// Stores the pixel (alpha included); false outside the surface.
bool SetPixel(CKvSurface& surface, int x, int y, uint32_t color);

// The source rectangle drawn with its top-left at (x, y), with the bitmap
// flags and the opacity as given (values above 255 draw nothing).
void BltBitmap(CKvSurface& dest, int x, int y, CKvSurface& source, const types::Rect& source_rect,
               int64_t opacity);
// The source rectangle scaled into the destination rectangle.
void StretchBltBitmap(CKvSurface& dest, const types::Rect& dest_rect, CKvSurface& source,
                      const types::Rect& source_rect, int64_t opacity);
// Replaces the rectangle's pixels (alpha included) by the colour.
void FillBitmapRect(CKvSurface& surface, const types::Rect& rect, uint32_t color);
// Every pixel 0.
void ClearBitmap(CKvSurface& surface);
// Rotates every pixel's hue by the degrees reduced into 0..359; 0 draws
// nothing (360 does: it passes every pixel through the conversion).
void HueChange(CKvSurface& surface, int hue);

// Bitmap#draw_text after its argument checks: the text measured in the
// surface's font and squeezed (factors 0.9, 0.8, 0.7, 0.6, each less by 0.1
// in double precision) until it fits the width, then placed in the
// rectangle (vertically centred; align 1 centre, 2 right, else left) and
// drawn in the packed colour. True when the text was drawn (even if it
// landed outside the surface), false when there was nothing to draw: empty
// text, no font, or text that measures 0 wide. Only drawn text is followed
// by the bitmap's change notice.
bool DrawTextInRect(CKvSurface& surface, int x, int y, int width, int height, std::u16string_view text, int align,
                    uint32_t color);
// Bitmap#text_size: the text measured at scale 1 without the last glyph's
// ink; 0 × 0 without a font.
void MeasureTextSize(CKvSurface& surface, std::u16string_view text, int* width, int* height);

}  // namespace marl::graphics
