// The engine side of Bitmap's methods.
#include "graphics/kv_bitmap.h"

#include <algorithm>

#include "engine/nx_types.h"
#include "graphics/kv_font.h"
#include "resource/open_resource.h"

namespace marl::graphics {

namespace {

constexpr int kFallbackSize = 32;

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The engine's rectangle of a script Rect; edges beyond 32 bits saturate.
engine::NxRect EdgeRect(const types::Rect& r) {
  const types::RectEdges e = types::EdgesOf(r);
  return {Saturate(e.left), Saturate(e.top), Saturate(e.right), Saturate(e.bottom)};
}

std::unique_ptr<CKvSurface> FallbackSurface() {
  auto surface = std::make_unique<CKvSurface>();
  if (!surface->Create(kFallbackSize, kFallbackSize)) return nullptr;
  return surface;
}

engine::NxBlt BitmapBlt(int64_t opacity) {
  engine::NxBlt blt;
  blt.flags = kBitmapBltFlags;
  // Passed on as given: the engine draws nothing for values above 255 (a
  // negative value is such a value once it is a 32-bit word).
  blt.opacity = static_cast<uint32_t>(opacity);
  return blt;
}

}  // namespace

std::unique_ptr<CKvSurface> CreateBlankSurface(int width, int height) {
  auto surface = std::make_unique<CKvSurface>();
  if (width > 0 && height != 0 && surface->Create(width, height)) return surface;
  return FallbackSurface();
}

LoadResult LoadPictureSurface(const std::string& name, std::unique_ptr<CKvSurface>* out) {
  std::unique_ptr<resource::CNxFile> file = resource::OpenNamedResource(name);
  if (!file) return LoadResult::kMissing;
  auto surface = std::make_unique<CKvSurface>();
  if (surface->LoadImage(file.get())) {
    *out = std::move(surface);
    return LoadResult::kLoaded;
  }
  // A half-made surface is not reused: the fallback is a fresh one.
  *out = FallbackSurface();
  return *out ? LoadResult::kFallback : LoadResult::kFailed;
}

std::unique_ptr<CKvSurface> CopySurface(CKvSurface& source) {
  auto copy = std::make_unique<CKvSurface>();
  if (!copy->Create(source.GetWidth(), source.GetHeight())) return nullptr;
  engine::NxBlt plain;
  plain.flags = 0;
  copy->BltAt(0, 0, &source, nullptr, &plain);
  return copy;
}

uint32_t GetPixel(const CKvSurface& surface, int x, int y) {
  if (x < 0 || y < 0 || x >= surface.GetWidth() || y >= surface.GetHeight()) return 0;
  return surface.Row32(y)[x];
}

bool SetPixel(CKvSurface& surface, int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= surface.GetWidth() || y >= surface.GetHeight()) return false;
  surface.Row32(y)[x] = color;
  return true;
}

void BltBitmap(CKvSurface& dest, int x, int y, CKvSurface& source, const types::Rect& source_rect,
               int64_t opacity) {
  const engine::NxRect sr = EdgeRect(source_rect);
  const engine::NxBlt blt = BitmapBlt(opacity);
  dest.BltAt(x, y, &source, &sr, &blt);
}

void StretchBltBitmap(CKvSurface& dest, const types::Rect& dest_rect, CKvSurface& source,
                      const types::Rect& source_rect, int64_t opacity) {
  const engine::NxRect dr = EdgeRect(dest_rect);
  const engine::NxRect sr = EdgeRect(source_rect);
  const engine::NxBlt blt = BitmapBlt(opacity);
  dest.Blt(&dr, &source, &sr, &blt);
}

void FillBitmapRect(CKvSurface& surface, const types::Rect& rect, uint32_t color) {
  const engine::NxRect r = EdgeRect(rect);
  surface.FillRect(&r, color);
}

void ClearBitmap(CKvSurface& surface) { surface.FillRect(nullptr, 0); }

void HueChange(CKvSurface& surface, int hue) {
  if (hue == 0) return;
  engine::NxFilter filter;
  filter.flags = engine::NXFILTER_HUE;
  filter.hue.hue = ((hue % 360) + 360) % 360;
  filter.hue.saturation = 0;
  filter.hue.lightness = 0;
  filter.hue.colorize = 0;
  surface.Filter(nullptr, nullptr, nullptr, &filter);
}

bool DrawTextInRect(CKvSurface& surface, int x, int y, int width, int height, std::u16string_view text, int align,
                    uint32_t color) {
  CKvFont* font = surface.font();
  if (text.empty() || font == nullptr) return false;
  // The text is resolved once per scale; the last layout measured is the
  // one drawn. The buffer is kept from call to call (its glyphs are let go
  // at the end), so drawing allocates nothing.
  font->SetHorizontalScale(1.0);
  thread_local TextLayout layout;
  struct Release {
    TextLayout& layout;
    ~Release() { layout.items.clear(); }
  } release{layout};
  if (!surface.Layout(text, &layout)) return false;
  int tw = 0, th = 0;
  CKvSurface::MeasureLayout(layout, true, &tw, &th);
  if (tw > width) {
    // 0.9, 0.8, then a hair above 0.7 and 0.6: each factor is the previous
    // one less 0.1, as long as it stays above 0.6. Text that fits at none is
    // drawn at the last.
    for (double scale = 1.0 - 0.1; scale > 0.6; scale -= 0.1) {
      font->SetHorizontalScale(scale);
      surface.Layout(text, &layout);
      CKvSurface::MeasureLayout(layout, true, &tw, &th);
      if (tw <= width) break;
    }
  }
  if (tw == 0) return false;
  // In 64 bits: rectangles may reach the ends of the 32-bit range.
  const int64_t top = int64_t{y} + std::max<int64_t>(0, (int64_t{height} - th) / 2);
  int64_t left = x;
  if (align == 1) {
    left = int64_t{x} + std::max<int64_t>(0, (int64_t{width} - tw) / 2);
  } else if (align == 2) {
    left = std::max<int64_t>(x, int64_t{x} + width - tw);
  }
  // A position beyond the 32-bit range is beyond every surface.
  if (left <= INT32_MAX && top <= INT32_MAX) {
    surface.DrawLayout(static_cast<int>(left), static_cast<int>(top), width, height, layout, color);
  }
  return true;
}

void MeasureTextSize(CKvSurface& surface, std::u16string_view text, int* width, int* height) {
  *width = 0;
  *height = 0;
  CKvFont* font = surface.font();
  if (font == nullptr) return;
  font->SetHorizontalScale(1.0);
  surface.Measure(text, width, height, false);
}

}  // namespace marl::graphics
