// CNxSurface: the engine's pixel buffer of 32 bits (0xAARRGGBB words) or 8
// bits (bytes with a 256-entry colour table) per pixel.
//
// Rows are padded to 4 bytes. The sign of the height given to Create decides
// the memory order as for a bitmap header: negative is top-down, positive is
// bottom-up. Pixels are always addressed through row 0 and a signed pitch, so
// no drawing code depends on the orientation. A surface carries a clip
// rectangle and an origin that every drawing call into it respects, and
// routes its drawing calls to the shared drawing object of its depth or to
// its own specialised-loop object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/nx_types.h"
#include "image/image_view.h"

namespace marl::resource {
class CNxFile;
}

namespace marl::engine {

using image::NxImageView;

namespace NxDrawLocal {
class CNxCustomDraw;
class CNxDynamicDraw;
struct NxPreparedBlt;
}  // namespace NxDrawLocal

// One piece of a batch drawn by CNxSurface::BltPieces: the source
// rectangle `sr` of `src` drawn at the same size with its top-left corner at
// (x, y).
struct NxPiece {
  CNxSurface* src = nullptr;
  NxRect sr{};
  int32_t x = 0, y = 0;
};

// What GetDC hands out: direct access to the pixels for the text renderer
// and the presenter. It belongs to the surface and lives until the last
// ReleaseDC.
struct NxPaintTarget {
  CNxSurface* surface = nullptr;
  uint8_t* row0 = nullptr;
  ptrdiff_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
};

class CNxSurface {
 public:
  // Depth 8 selects the 8-bit drawing objects, any other depth the 32-bit ones.
  explicit CNxSurface(int depth = 32);
  virtual ~CNxSurface();
  CNxSurface(const CNxSurface&) = delete;
  CNxSurface& operator=(const CNxSurface&) = delete;

  // Allocates the header and the zeroed pixel memory and sets the clip to the
  // whole surface. Called once; fails (leaving no pixels) for a negative
  // width, a second call or memory exhaustion.
  virtual bool Create(int width, int height);

  NxPaintTarget* GetDC();
  // Returns the new count; the target is released at zero (0 if there was none).
  int ReleaseDC();

  bool SetClipRect(const NxRect* rect);
  bool FillRect(const NxRect* rect, uint32_t color);
  bool Blt(const NxRect* dstRect, CNxSurface* src, const NxRect* srcRect, const NxBlt* blt);
  bool BltAt(int x, int y, CNxSurface* src, const NxRect* srcRect, const NxBlt* blt);
  // Draws the pieces in their order with one parameter block: the same
  // pixels as a BltAt of each piece in turn, with the per-draw set-up done
  // once for the batch (a map's tiles, many small pieces of a few
  // pictures). True when every piece was drawn without failure.
  bool BltPieces(const NxPiece* pieces, size_t count, const NxBlt* blt);
  // A Blt into this surface set up once and drawn several times under
  // different origins and clip rectangles: PrepareBlt does the checks and
  // the set-up that do not depend on them; BltPrepared draws it with origin
  // (originX, originY) and clip rectangle `clip` (limited to the surface as
  // SetClipRect limits it) exactly as Blt would with those set, and leaves
  // the surface's own origin and clip as they were or as they were set.
  // Nothing the prepared draw reads (the pictures, the block) may change in
  // between.
  void PrepareBlt(const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& blt,
                  NxDrawLocal::NxPreparedBlt& out);
  bool BltPrepared(const NxDrawLocal::NxPreparedBlt& p, int originX, int originY, const NxRect& clip);
  bool TileBlt(const NxRect* dstRect, CNxSurface* src, const NxRect* srcRect, int offsetX, int offsetY,
               const NxBlt* blt);
  bool Filter(const NxRect* dstRect, CNxSurface* src, const NxRect* srcRect, const NxFilter* filter);

  // Creates the surface from a picture file (BMP, PNG or JPEG, recognised by
  // its first bytes) read from the file's current position.
  bool LoadImage(marl::resource::CNxFile* file);
  bool CreateFromImage(const NxImageView& image);
  bool CopyImage(int x, int y, const NxImageView& image, const NxRect* srcRect);

  // Geometry and pixel access.
  bool HasPixels() const { return created_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetHeaderHeight() const { return headerHeight_; }
  int GetBitCount() const { return depth_; }
  ptrdiff_t GetPitch() const { return pitch_; }
  size_t GetStride() const { return stride_; }
  size_t PixelBytes() const { return stride_ * static_cast<size_t>(height_); }
  uint8_t* GetRow0() const { return row0_; }
  uint8_t* Row(int y) const { return row0_ + static_cast<ptrdiff_t>(y) * pitch_; }
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(Row(y)); }
  uint32_t* GetColorTable() { return depth_ == 8 ? colorTable_ : nullptr; }
  const uint32_t* GetColorTable() const { return depth_ == 8 ? colorTable_ : nullptr; }
  // The 40-byte bitmap header (with the colour table behind it for 8 bits).
  const uint8_t* GetHeader() const { return header_.get(); }
  NxImageView GetImageView() const;
  NxRect GetBounds() const { return {0, 0, width_, height_}; }

  const NxRect& GetClipRect() const { return clip_; }
  void SetOrigin(int x, int y) { originX_ = x; originY_ = y; }
  int GetOriginX() const { return originX_; }
  int GetOriginY() const { return originY_; }

  // What the surface is known to hold, for drawing code that can do less
  // over a known colour. The screen fills each strip with its background
  // colour before the sprites draw; it only notes that fill (DeferFill), so
  // that a sprite covering the area with pixels of its own spares it. The
  // fill is done, and the colour forgotten, as soon as anything else may
  // touch the pixels: every drawing call into the surface and GetDC do it
  // first, and so does the sprite tree before the Draw of each sprite that
  // does not ask for it (CNxSprite::UsesSolidArea). Code that reads or
  // writes pixels directly while drawing calls ForgetSolidArea first.
  //
  // `rect` is in absolute pixels; the fill is a FillRect of it.
  void DeferFill(const NxRect& rect, uint32_t color);
  // Does the pending fill (the colour stays known).
  void ApplyPendingFill();
  // Does the pending fill and forgets what the surface held.
  void ForgetSolidArea() {
    ApplyPendingFill();
    solidArea_ = NxRect{};
  }
  // Whether every pixel of `rect` (in the coordinates of the current origin)
  // that the clip rectangle lets through holds one colour, given in
  // `color` (filled or about to be). False also when nothing of it is let
  // through.
  bool IsSolidArea(const NxRect& rect, uint32_t* color) const;
  // The caller is about to write every pixel of `rect` (current origin,
  // cut to the clip) without reading them: a pending fill that lies wholly
  // inside it is dropped, any other one is done now; either way the colour
  // is forgotten.
  void CoverSolidArea(const NxRect& rect);

  NxDrawLocal::CNxCustomDraw* GetDrawObject() const { return draw_; }
  NxDrawLocal::CNxDynamicDraw* GetDynamicDraw() const { return dynamic_.get(); }

 private:
  // A copy of the rows `rect` reads (for drawing this surface onto itself);
  // `rect` is moved to the same pixels in the copy. Null without memory.
  std::unique_ptr<CNxSurface> CopyOfRows(NxRect& rect) const;

  int depth_;
  bool created_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t headerHeight_ = 0;
  size_t stride_ = 0;
  ptrdiff_t pitch_ = 0;
  std::unique_ptr<uint8_t[]> header_;
  uint32_t* colorTable_ = nullptr;  // inside header_ for 8-bit surfaces
  uint8_t* pixels_ = nullptr;       // owned, 64-byte aligned
  uint8_t* row0_ = nullptr;
  NxDrawLocal::CNxCustomDraw* draw_;
  std::unique_ptr<NxDrawLocal::CNxDynamicDraw> dynamic_;
  std::unique_ptr<NxPaintTarget> paint_;
  int paintCount_ = 0;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  NxRect clip_{0, 0, 0, 0};
  // The area known to hold only solidColor_ (empty: none), and whether it
  // is still to be filled.
  NxRect solidArea_{0, 0, 0, 0};
  uint32_t solidColor_ = 0;
  bool fillPending_ = false;
};

}  // namespace marl::engine
